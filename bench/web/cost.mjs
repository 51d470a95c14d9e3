// What the page costs in Debian's headless chromium, every chromium process counted: the processor
// time of the browser's whole process tree over ten seconds (from /proc), for a page that only
// ticks requestAnimationFrame, for the floors of a blinking cursor and of a picture changed at every
// frame, for ripple (with its pictures a second), for meter-report and the launcher waiting for a
// key, and the time from navigation to the first picture on a warm cache.
// Not a test: it reports the figures beside the goals.
// Usage: node bench/web/cost.mjs PAGE_DIR (after scripts/build-web.sh and, in tests/web, npm ci)
import fs from "node:fs";
import path from "node:path";
import { execFileSync } from "node:child_process";
import { serve, launch, until } from "../../tests/web/page.mjs";

const pageDir = path.resolve(process.argv[2] || "build-web/page");
const kSeconds = Number(process.env.SECONDS_MEASURED || 10);
const kTicks = Number(execFileSync("getconf", ["CLK_TCK"]).toString());

// The processor ticks of `root` and every process under it.
function treeTicks(root) {
  const parents = new Map(), ticks = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {
      // The process ended meanwhile.
    }
  }
  const byType = { total: 0 };
  for (const [pid, t] of ticks) {
    for (let p = pid; p; p = parents.get(p)) {
      if (p === root) {
        let type = "browser";
        try {
          const m = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${pid}/cmdline`, "utf8"));
          if (m) type = m[1];
        } catch {
          // Ended meanwhile.
        }
        byType.total += t;
        byType[type] = (byType[type] || 0) + t;
        break;
      }
    }
  }
  return byType;
}

// Share of one core that the browser used while `during` ran for kSeconds.
async function measure(browser, during = async () => {}) {
  await new Promise((r) => setTimeout(r, 3000));  // the browser's own start has settled
  const pid = browser.process().pid;
  const before = treeTicks(pid), start = Date.now();
  await Promise.all([during(), new Promise((r) => setTimeout(r, kSeconds * 1000))]);
  const seconds = (Date.now() - start) / 1000, after = treeTicks(pid);
  const share = (type) => (100 * ((after[type] || 0) - (before[type] || 0))) / kTicks / seconds;
  lastShares = Object.keys(after).filter((t) => t !== "total").map((t) => `${t} ${share(t).toFixed(1)}`).join(", ");
  return share("total");
}
let lastShares = "";

const server = await serve(pageDir);
const url = (name) => server.url + "index.html" + (name ? "#" + name : "");

// Each case in a browser of its own, so that nothing else runs in its processes.
async function withBrowser(body) {
  const browser = await launch();
  try {
    return await body(browser, await browser.newPage());
  } finally {
    await browser.close();
  }
}

// A page of its own (`html`, on the page's origin) measured as it runs.
const pageCase = (html) => withBrowser(async (browser, page) => {
  await page.goto(server.url);  // the page's origin, for a worker
  await page.setContent(html);
  return measure(browser);
});

async function openSuite(page, name, text) {
  await page.setViewport({ width: 1200, height: 760 });
  await page.goto(url(name));
  await until(page, () => SuitePage.running && SuitePage.firstPictureAt !== null, 20000, "the first picture");
  await page.focus("#keys");
  if (await page.evaluate(() => SuitePage.waitingForStart)) await page.keyboard.press("Shift");
  await until(page, (t) => SuitePage.screenText().includes(t), 20000, `"${text}"`, text);
}

const only = process.env.CASES ? process.env.CASES.split(",") : null;  // e.g. CASES=ripple,meter
const wanted = (name) => !only || only.some((o) => name.includes(o));
const results = [];
const report = (what, value, unit, goal = "") => {
  results.push({ what, value, unit, goal });
  const parts = unit.startsWith("%") ? `  (${lastShares})` : "";
  console.log(`${what.padEnd(44)} ${value.toFixed(1).padStart(7)} ${unit.padEnd(12)} ${goal.padEnd(12)}${parts}`);
};

try {
  console.log(`chromium's processes over ${kSeconds} s (percent of one core)`);
  if (wanted("empty")) report("empty page (the browser's own floor)", await pageCase("<p>nothing</p>"), "% of a core");
  if (wanted("bare")) {
    const html = "<script>const tick = () => requestAnimationFrame(tick); tick();</script>";
    report("bare requestAnimationFrame page", await pageCase(html), "% of a core");
  }
  // Chromium's own floors for what the page must do: a cursor's blink (a one-pixel canvas over a
  // large one, filled and cleared four times a second by a worker, as the page blinks its cursor),
  // and a picture that changes at every frame (one 8 x 8 square of a 780 x 585 canvas, the size of
  // the page's picture here, drawn again at every animation frame).
  if (wanted("floor")) report("floor: a cursor blinked by a worker", await pageCase(`<canvas id="picture" width="780" height="585"></canvas>
      <canvas id="cursor" width="1" height="1" style="position:absolute;left:100px;top:100px;width:9px;height:2px"></canvas>
      <script>
        document.getElementById("picture").getContext("2d").fillRect(0, 0, 780, 585);
        const offscreen = document.getElementById("cursor").transferControlToOffscreen();
        const blink = "onmessage = (e) => { const g = e.data.getContext('2d'); let on = false;" +
          "const tick = () => { on = !on; g.clearRect(0, 0, 1, 1); if (on) { g.fillStyle = '#aaa'; g.fillRect(0, 0, 1, 1); }" +
          "setTimeout(tick, 250); }; tick(); };";
        new Worker(URL.createObjectURL(new Blob([blink]))).postMessage(offscreen, [offscreen]);
      </script>`), "% of a core");
  if (wanted("floor")) report("floor: a canvas changed at every frame", await pageCase(`<canvas id="picture" width="780" height="585"></canvas>
      <script>
        const g = document.getElementById("picture").getContext("2d", { alpha: false });
        let n = 0;
        const tick = () => { g.fillStyle = ++n & 1 ? "#fff" : "#000"; g.fillRect(0, 0, 8, 8); requestAnimationFrame(tick); };
        tick();
      </script>`), "% of a core");
  // The same for a change of ripple's size: its pictures change 40,000 of the canvas's pixels on
  // average, here a 340 x 117 rectangle that moves along, put from one of two ready pictures.
  if (wanted("floor")) report("floor: ripple's rectangle put at every frame", await pageCase(`<canvas id="picture" width="780" height="585"></canvas>
      <script>
        const g = document.getElementById("picture").getContext("2d");
        const pictures = [0, 1].map((k) => {
          const words = new Uint32Array(780 * 585);
          for (let i = 0; i < words.length; ++i) words[i] = (i >> 3) % 2 === k ? 0xff00aa00 : 0xff000000;
          return new ImageData(new Uint8ClampedArray(words.buffer), 780, 585);
        });
        let n = 0;
        const tick = () => { ++n; g.putImageData(pictures[n & 1], 0, 0, (n * 8) % 440, 200, 340, 117); requestAnimationFrame(tick); };
        tick();
      </script>`), "% of a core");
  const waiting = (name, text) => withBrowser(async (browser, page) => {
    await openSuite(page, name, text);
    return measure(browser);
  });
  if (wanted("launcher")) report("launcher waiting for a key", await waiting("", "četrnaest programa"), "% of a core",
                                 "goal <= 1.5");
  if (wanted("meter")) report("meter-report waiting for a key (cursor on)", await waiting("meter-report", ""),
                              "% of a core", "goal <= 1.5");
  if (wanted("ripple")) await withBrowser(async (browser, page) => {
    await openSuite(page, "ripple", "");
    let before = 0, start = 0;
    const cost = await measure(browser, async () => {
      before = await page.evaluate(() => SuitePage.pictures);
      start = Date.now();
    });
    const pictures = ((await page.evaluate(() => SuitePage.pictures)) - before) / ((Date.now() - start) / 1000);
    report("ripple", cost, "% of a core", "goal <= 20");
    report("ripple's pictures", pictures, "a second", "goal >= 55");
  });
  // The first picture: navigation to the picture, the page's files in the browser's cache.
  if (wanted("first")) await withBrowser(async (browser, page) => {
    await page.setViewport({ width: 1200, height: 760 });
    const times = [];
    for (let i = 0; i < 6; ++i) {
      await page.goto(server.url + "index.html?" + i + "#scribe");
      await until(page, () => SuitePage.firstPictureAt !== null, 20000, "the first picture");
      if (i > 0) times.push(await page.evaluate(() => SuitePage.firstPictureAt));
    }
    times.sort((a, b) => a - b);
    report("first picture after navigation (median of 5)", times[2], "ms", "goal <= 100");
  });
} finally {
  server.close();
}
