#!/usr/bin/env python3
"""Writes the suite's icon (an 8-bit RGBA PNG, not interlaced) enlarged a whole number of times,
each pixel a square: enlarge_icon.py IN.png OUT.png FACTOR. The page's manifest names the
enlarged icon, since a browser installs an app only with an icon of 144 pixels or more."""
import struct
import sys
import zlib


def chunks(data):
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        yield kind, data[at + 8:at + 8 + length]
        at += 12 + length


def unfilter(raw, width, height, stride=4):
    rows, line = [], width * stride
    previous = bytearray(line)
    for y in range(height):
        kind, row = raw[y * (line + 1)], bytearray(raw[y * (line + 1) + 1:(y + 1) * (line + 1)])
        for x in range(line):
            a = row[x - stride] if x >= stride else 0
            b = previous[x]
            c = previous[x - stride] if x >= stride else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        previous = row
    return rows


def main():
    source, target, factor = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = open(source, "rb").read()
    header = next(body for kind, body in chunks(data) if kind == b"IHDR")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if depth != 8 or colour != 6 or interlace != 0:
        sys.exit(f"{source}: not an 8-bit RGBA PNG")
    raw = zlib.decompress(b"".join(body for kind, body in chunks(data) if kind == b"IDAT"))
    out = bytearray()
    for row in unfilter(raw, width, height):
        wide = b"".join(row[x * 4:x * 4 + 4] * factor for x in range(width))
        out += (b"\0" + wide) * factor

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width * factor, height * factor, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(out), 9)) + chunk(b"IEND", b"")
    open(target, "wb").write(png)


if __name__ == "__main__":
    main()
