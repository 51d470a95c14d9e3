#!/usr/bin/env python3
"""Writes the suite's icon (an 8-bit RGBA PNG, not interlaced) enlarged a whole number of times,
each pixel a square: enlarge_icon.py IN.png OUT.png FACTOR. The page's manifest names the
enlarged icon, since a browser installs an app only with an icon of 144 pixels or more.
With --maskable SIZE RRGGBB the enlarged icon stands in the middle of an opaque square of SIZE
pixels in that colour, within the circle of 80 % of its width that every mask of a phone's
launcher leaves whole."""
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


def on_background(rows, width, size, background):
    """The rows of RGBA pixels, `width` wide, in the middle of an opaque square of `size`."""
    margin = (size - width) // 2
    square = bytearray(background + b"\xff") * (size * size)
    for y, row in enumerate(rows):
        for x in range(width):
            r, g, b, a = row[x * 4:x * 4 + 4]
            at = ((y + margin) * size + x + margin) * 4
            for i, c in enumerate((r, g, b)):
                square[at + i] = (c * a + background[i] * (255 - a)) // 255
    return [bytes(square[y * size * 4:(y + 1) * size * 4]) for y in range(size)]


def main():
    source, target, factor = sys.argv[1], sys.argv[2], int(sys.argv[3])
    maskable = sys.argv[5:7] if len(sys.argv) == 7 and sys.argv[4] == "--maskable" else None
    if len(sys.argv) > 4 and not maskable:
        sys.exit("usage: enlarge_icon.py IN.png OUT.png FACTOR [--maskable SIZE RRGGBB]")
    data = open(source, "rb").read()
    header = next(body for kind, body in chunks(data) if kind == b"IHDR")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if depth != 8 or colour != 6 or interlace != 0:
        sys.exit(f"{source}: not an 8-bit RGBA PNG")
    raw = zlib.decompress(b"".join(body for kind, body in chunks(data) if kind == b"IDAT"))
    rows = []
    for row in unfilter(raw, width, height):
        rows += [b"".join(row[x * 4:x * 4 + 4] * factor for x in range(width))] * factor
    width, height = width * factor, height * factor
    if maskable:
        size = int(maskable[0])
        if width * 1.4143 > size * 0.8:
            sys.exit(f"{source}: {width} pixels do not fit the safe circle of a {size}-pixel maskable icon")
        rows = on_background(rows, width, size, bytes.fromhex(maskable[1]))
        width = height = size
    out = b"".join(b"\0" + row for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(out, 9)) + chunk(b"IEND", b"")
    open(target, "wb").write(png)


if __name__ == "__main__":
    main()
