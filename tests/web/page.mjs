// What the browser tests share: a static server for the page (build-web/page/), Debian's chromium driven by
// puppeteer-core, and the page's state read through its test hooks. Every wait has a timeout.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import puppeteer from "puppeteer-core";

const kTypes = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".png": "image/png",
                 ".webmanifest": "application/manifest+json" };

// Serves `folder` on a free port of 127.0.0.1; resolves to { url, close, requests } (every request's
// address, as the server saw it).
export function serve(folder) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    const name = decodeURIComponent(new URL(req.url, "http://x").pathname);
    const file = path.join(folder, path.normalize(name === "/" ? "/index.html" : name));
    if (!file.startsWith(folder) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { "Content-Type": kTypes[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () =>
    resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close(), requests })));
}

// Debian's chromium, headless; `extra` adds switches (a debugging port for Lighthouse, say).
export async function launch(extra = []) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    protocolTimeout: 30000,
    dumpio: Boolean(process.env.CHROMIUM_LOG),  // the browser's own messages, to find why it failed
    args: ["--no-sandbox", "--disable-gpu", "--autoplay-policy=user-gesture-required", "--mute-audio", ...extra],
  });
}

// Polls `check` (run in the page) until it gives a true value; fails after `ms`.
export async function until(page, check, ms, what, ...args) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await page.evaluate(check, ...args).catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

export const screenText = (page) => page.evaluate(() => SuitePage.running ? SuitePage.screenText() : "");

// The frame on view once the picture shown is the screen's latest: { width, height, rgb }.
export async function framePixels(page) {
  await until(page, () => SuitePage.running && SuitePage.pictureCurrent(), 5000,
              "the latest picture on the canvas");
  const { width, height, data } = await page.evaluate(() => {
    const f = SuitePage.frameRgb();
    let s = "";
    for (let i = 0; i < f.rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, f.rgb.subarray(i, i + 0x8000));
    return { width: f.width, height: f.height, data: btoa(s) };
  });
  return { width, height, rgb: Buffer.from(data, "base64") };
}

// The canvas's own pixels (device pixels): { width, height, rgba }.
export async function canvasPixels(page) {
  await until(page, () => SuitePage.running && SuitePage.pictureCurrent(), 5000,
              "the latest picture on the canvas");
  const { width, height, data } = await page.evaluate(() => {
    const c = SuitePage.canvas;
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let s = "";
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, data: btoa(s) };
  });
  const rgba = Buffer.from(data, "base64"), rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0, o = 0; i < rgba.length; i += 4, o += 3) {
    rgb[o] = rgba[i];
    rgb[o + 1] = rgba[i + 1];
    rgb[o + 2] = rgba[i + 2];
  }
  return { width, height, rgb };
}
