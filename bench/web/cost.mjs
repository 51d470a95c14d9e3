// What the page costs in Debian's headless chromium, every chromium process counted: the processor
// time of the browser's whole process tree over ten seconds (from /proc), for a page that only
// ticks requestAnimationFrame, for the floors of a blinking cursor and of a picture changed at every
// frame, for ripple (with its pictures a second), for meter-report and the launcher waiting for a
// key, and the time from navigation to the first picture on a warm cache.
// Not a test: it reports the figures beside the goals.
// Usage: node bench/web/cost.mjs PAGE_DIR (after scripts/build-web.sh and, in tests/web, npm ci)
import fs from "node:fs";
import os from "node:os";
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

// The pages of their own that the figures stand beside, each a file served from a folder of its own.
const ownPages = fs.mkdtempSync(path.join(os.tmpdir(), "suite-cost-"));
const ownServer = await serve(ownPages);
let ownCount = 0;
async function openOwnPage(page, html) {
  const name = `page${++ownCount}.html`;
  fs.writeFileSync(path.join(ownPages, name), "<!DOCTYPE html>" + html);
  await page.goto(ownServer.url + name);
}

// A page of its own (`html`) measured as it runs.
const pageCase = (html) => withBrowser(async (browser, page) => {
  await openOwnPage(page, html);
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

// Installed in a page before it loads: each keydown's time and, once the page says it drew the
// key's echo (echoDrawn), the time of the first painted frame after that: a message posted from
// every animation frame's callback arrives once that frame is painted, and the frame's callbacks
// run before the page's own (registered later, at the key).
function echoProbe() {
  window.echoTimes = [];
  let keyAt = null, drawnAt = null;
  addEventListener("keydown", (e) => {
    keyAt = e.timeStamp;
    drawnAt = null;
  }, true);
  window.echoDrawn = () => {
    if (keyAt !== null && drawnAt === null) drawnAt = performance.now();
  };
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    if (keyAt === null || drawnAt === null) return;
    echoTimes.push(performance.now() - keyAt);
    keyAt = null;
  };
  const frame = () => {
    channel.port2.postMessage(0);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}
const kEchoKeys = [..."123456789", ...Array(9).fill("Backspace")];
const kEchoVisits = Number(process.env.ECHO_VISITS || 15);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Presses `keys` one at a time, each once the last one's echo is painted; gives the times. In the
// suite (`suite`) the echo is drawn by the page's first picture after the key.
async function echoes(page, keys, suite) {
  if (suite) await page.evaluate(() => {
    if (SuitePage.echoHooked) return;
    SuitePage.echoHooked = true;
    const present = SuitePage.present;
    SuitePage.present = function (...args) {
      present.apply(this, args);
      echoDrawn();
    };
  });
  const before = await page.evaluate(() => echoTimes.length);
  for (let i = 0; i < keys.length; ++i) {
    await page.keyboard.press(keys[i]);
    await until(page, (n) => echoTimes.length >= n, 5000, `the echo of key ${i + 1}`, before + i + 1);
    await new Promise((r) => setTimeout(r, 60 + Math.random() * 40));  // a person's pace, at any phase of the frame
  }
  const times = await page.evaluate((n) => echoTimes.slice(n), before);
  if (process.env.ECHO_DEBUG) console.log(times.map((t) => t.toFixed(1)).join(" "));
  return times;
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
  // The key echo: from a key's keydown to the first painted frame that shows it, for the first key
  // of a visit (a fresh page each time) and for later keys, beside a bare page that paints a square
  // in the frame after each key (Chromium's own floor) and that page's frame time.
  if (wanted("echo")) {
    const bare = await withBrowser(async (browser, page) => {
      await openOwnPage(page, `<canvas id="c" width="720" height="400"></canvas><script>{
        const g = document.getElementById("c").getContext("2d", { alpha: false });
        let n = 0;
        addEventListener("keydown", () => requestAnimationFrame(() => {
          g.fillStyle = ++n & 1 ? "#fff" : "#000";
          g.fillRect(8 * (n % 80), 16, 8, 16);
          echoDrawn();
        }));
      }</script>`);
      await page.evaluate(echoProbe);
      const frameMs = await page.evaluate(() => new Promise((resolve) => {
        const times = [];
        const tick = (t) => (times.push(t), times.length < 121 ? requestAnimationFrame(tick) : resolve((times[120] - times[0]) / 120));
        requestAnimationFrame(tick);
      }));
      return { frameMs, later: await echoes(page, kEchoKeys, false) };
    });
    report("bare page: frame time", bare.frameMs, "ms");
    report(`bare page: key to painted frame (median of ${bare.later.length})`, median(bare.later), "ms");
    const first = [];
    await withBrowser(async (browser) => {
      for (let i = 0; i < kEchoVisits; ++i) {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        await page.evaluateOnNewDocument(echoProbe);
        await openSuite(page, "meter-report", "");
        await until(page, () => SuitePage.cursorTold !== "", 20000, "the prompt's cursor");
        first.push(...await echoes(page, ["1"], true));
        await context.close();
      }
    });
    report(`first key of a visit to its echo (median of ${first.length})`, median(first), "ms", "goal <= 25");
    const later = await withBrowser(async (browser, page) => {
      await page.evaluateOnNewDocument(echoProbe);
      await openSuite(page, "meter-report", "");
      await until(page, () => SuitePage.cursorTold !== "", 20000, "the prompt's cursor");
      await echoes(page, ["1"], true);
      return echoes(page, kEchoKeys, true);
    });
    report(`later keys to their echo (median of ${later.length})`, median(later), "ms", "goal <= 17");
  }

  // A replay's cost: meter-report replaying a recording of a key every half second (a digit, then
  // Backspace), beside the same keys pressed by a person at the same pace.
  if (wanted("replay")) {
    const kKeys = 2 * Math.ceil(kSeconds + 2), kPace = 500;
    const script = Array.from({ length: kKeys }, (_, i) => `sleep ${kPace / 1000}\n${i % 2 ? "key backspace" : "type 1"}\n`).join("");
    const typed = await withBrowser(async (browser, page) => {
      await openSuite(page, "meter-report", "");
      return measure(browser, async () => {
        for (let i = 0; i < kKeys; ++i) {
          await new Promise((r) => setTimeout(r, kPace));
          await page.keyboard.press(i % 2 ? "Backspace" : "1");
        }
      });
    });
    report("meter-report, a key every 0.5 s typed", typed, "% of a core");
    const replayed = await withBrowser(async (browser, page) => {
      await openSuite(page, "meter-report", "");
      return measure(browser, () => page.evaluate((text) => SuitePage.openRecording(text, "cost.script"), script));
    });
    report("meter-report, the same keys replayed", replayed, "% of a core");
  }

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
  ownServer.close();
  fs.rmSync(ownPages, { recursive: true, force: true });
}
