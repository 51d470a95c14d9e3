// Reads the headless machine's screen.png (8-bit RGB, or 1-, 2-, 4- or 8-bit palette indexes; not
// interlaced) into raw RGB bytes.
import zlib from "node:zlib";
import fs from "node:fs";

export function readPng(file) {
  const bytes = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, depth = 8, type = 2, palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), chunk = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (chunk === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
      const rgb = depth === 8 && type === 2, indexed = type === 3 && [1, 2, 4, 8].includes(depth);
      if (!(rgb || indexed) || body[12] !== 0) throw new Error(`${file}: neither 8-bit RGB nor palette indexes`);
    } else if (chunk === "PLTE") palette = body;
    else if (chunk === "IDAT") data.push(body);
    at += 12 + length;
  }
  if (type === 3 && !palette) throw new Error(`${file}: palette indexes without a palette`);
  // The row filters work on bytes: `left` is the distance to the byte of the pixel to the left.
  const bits = type === 2 ? 24 : depth, stride = Math.ceil((width * bits) / 8), left = Math.max(1, bits / 8);
  const raw = zlib.inflateSync(Buffer.concat(data));
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= left ? rows[y * stride + x - left] : 0, b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= left && y > 0 ? rows[(y - 1) * stride + x - left] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 255;
    }
  }
  if (type === 2) return { width, height, rgb: rows };
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const bit = x * depth, index = (rows[y * stride + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
      if (index * 3 + 3 > palette.length) throw new Error(`${file}: index past the palette`);
      palette.copy(rgb, (y * width + x) * 3, index * 3, index * 3 + 3);
    }
  return { width, height, rgb };
}
