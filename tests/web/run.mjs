// Browser tests of the web page: the keyboard scripts of the programs' headless sessions typed into
// the page in Debian's chromium, the canvas compared pixel for pixel with the headless machine's
// snaps of the same script; files kept across a reload, storage failures, the tones of a game.
// Usage: node run.mjs PAGE_DIR SUITE_BINARY (the page's folder, build-web/page after scripts/build-web.sh)
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";
import { execFile } from "node:child_process";
import { serve, launch, until, screenText, framePixels, canvasPixels } from "./page.mjs";
import { readPng } from "./png.mjs";

const [webDir, suite] = process.argv.slice(2).map((p) => path.resolve(p));
const kWaitMs = 20000;
const kDesk = { width: 1200, height: 760 };
const kPhone = { width: 400, height: 800, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const kSamples = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../../samples");
const kKeys = {
  enter: "Enter", space: "Space", esc: "Escape", backspace: "Backspace", tab: "Tab", up: "ArrowUp",
  down: "ArrowDown", left: "ArrowLeft", right: "ArrowRight", home: "Home", end: "End", pgup: "PageUp",
  pgdn: "PageDown", ins: "Insert", del: "Delete",
};

// ripple's frames as its headless end-to-end tests snap them: each in the middle of its time on view
// (frame n is on view from (n - 1) / 60 to n / 60 of the clock), then a key that ends it. Frame 1
// shows the credit line's last columns only, 57 the line in the middle of the wave, 114 its last
// step past the right edge and 115 the next sweep's first.
function rippleFrames(frames) {
  const script = [];
  let at = 0;
  for (const frame of frames) {
    const t = (frame - 0.5) / 60;
    script.push(`sleep ${(t - at).toFixed(6)}`, `snap f${frame}`);
    at = t;
  }
  return [...script, "type x"];
}

// The same sessions as the programs' headless end-to-end tests. A session on the held clock runs
// in the page's time as the headless machine's virtual clock runs, so that its snaps are the same
// frames of an animation.
const kSessions = [
  { name: "ripple", held: true, script: rippleFrames([1, 2, 57, 114, 115]), ends: "zbirka od četrnaest programa" },
  // The launcher, which the page opens with no program named. Its help row (21) leaves out Esc,
  // which ends the list in a window and does nothing in the page.
  { name: "", otherRows: [21], script: ["wait četrnaest programa", "snap list", "key down", "key down", "sleep 0.5", "snap moved",
                       "type r", "sleep 0.5", "snap letter"] },
  { name: "payroll", script: ["wait poduzeću", "snap start", "line 2", "wait Izbor:", "snap menu", "line 9"] },
  { name: "meter-report", script: [
      "line 01.12.26.", "line 07.30", "line 01.01.27.", "line 08.15", "line 12345678", "line 40", "line 87654321",
      "line 20", "line 100", "line 112.3456", "line 200", "line 250.5", "line 300", "line 299.5", "line 400",
      "line 400", "wait pritisnite  > SPACE <", "snap screen1", "key space", "wait SUMARNI BROJČANIK"] },
  { name: "scribe", script: ["wait Kraj rada", "snap menu", "type d", "wait SPACE", "type  ", "line novi.txt",
      "line prvi, drugi, treći", "line   uvučeno  ", "line", "wait Pritisnite neki taster", "snap done", "type x",
      "wait Kraj rada", "snap back"] },
  { name: "hangman", script: ["wait otipkajte", "snap first", "line 3", "wait UPIŠI", "snap guess", "line a",
      "line e", "sleep 1", "snap guessed"] },
  // The programs whose pictures follow the clock run on the held clock, from the same wall-clock time.
  { name: "combos39", held: true, clock: "12-24-2026 10:00:00", script: ["sleep 0.5", "snap start", "line n", "sleep 1",
      "snap ticket"] },
  { name: "combos45", held: true, clock: "12-24-2026 10:00:00", script: ["sleep 0.5", "snap start", "line d", "sleep 1",
      "snap ticket"] },
  // The snap comes once the program has read the three notes (a snap waits for keys still unread).
  { name: "keypiano", held: true, script: ["sleep 0.5", "line n", "sleep 0.3", "snap keyboard", "type 135", "sleep 2",
      "snap played"] },
  { name: "cyclechart", held: true, clock: "12-21-2026 10:00:00", script: ["sleep 0.5", "snap start", "key space",
      "sleep 0.3", "line Ana", "sleep 0.2", "line 5,8,99", "sleep 0.2", "line 21,12,26", "sleep 1", "snap chart"] },
  { name: "bigclock", held: true, clock: "12-24-2026 23:59:58", script: ["sleep 1.7", "snap before", "sleep 1",
      "snap after"] },
  // (The tone player's first screen lists the drive with its free space, which the page's file
  // system counts otherwise: it is snapped playing.)
  { name: "toneplayer", held: true, script: ["sleep 1", "key space", "sleep 0.3", "line music1.txt", "sleep 1",
      "snap playing"] },
  { name: "rainsong", held: true, script: ["sleep 2.3", "snap verse", "sleep 3", "snap later"] },
  { name: "anthem", held: true, script: ["sleep 2", "snap first", "sleep 3", "snap later"] },
  { name: "melody", held: true, script: ["sleep 1", "snap playing"] },
];

// A clock "mm-dd-yyyy hh:mm:ss" as the wall clock's seconds (local time counted as if it were UTC).
function wallClock(clock) {
  if (!clock) return 0;
  const [, mo, d, y, h, mi, sec] = /^(\d\d)-(\d\d)-(\d{4}) (\d\d):(\d\d):(\d\d)$/.exec(clock).map(Number);
  return Date.UTC(y, mo - 1, d, h, mi, sec) / 1000;
}

let failures = 0;
function check(ok, what) {
  if (!ok) {
    ++failures;
    console.log(`FAIL ${what}`);
  }
  return ok;
}

// The headless machine's snaps of a script, in a fresh folder; the program's files are in `cwd`
// (a fresh folder unless given). No name runs the launcher. Runs beside the browser's cases.
const temporary = [];
function tempDir(prefix = "suite-web-") {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  temporary.push(dir);
  return dir;
}
async function headless(name, script, cwd = null, clock = null) {
  const dir = tempDir();
  fs.writeFileSync(path.join(dir, "script"), Array.isArray(script) ? script.join("\n") + "\n" : script);
  if (!cwd) {
    // The page's drive on a first visit: the sample files.
    fs.mkdirSync(cwd = path.join(dir, "cwd"));
    const copied = [];
    for (const program of fs.readdirSync(kSamples))
      for (const file of fs.readdirSync(path.join(kSamples, program))) {
        fs.copyFileSync(path.join(kSamples, program, file), path.join(cwd, file));
        copied.push(file);
      }
    fs.writeFileSync(path.join(cwd, ".samples-copied"), copied.sort().join("\n"));
  }
  const args = [...(name ? [name] : []), "--headless", "--script", path.join(dir, "script"), "--out", path.join(dir, "out"),
                "--cwd", cwd, "--max-real-seconds", "60", ...(clock ? ["--clock", clock] : [])];
  await new Promise((resolve, reject) => execFile(suite, args, (error, stdout, stderr) => {
    if (error && error.code !== 0) reject(new Error(`headless ${name} exited with ${error.code}: ${stderr}`));
    else resolve();
  }));
  return path.join(dir, "out");
}

// Waits until `text` stands within one row of the page's screen.
async function waitText(page, text) {
  try {
    await until(page, (t) => SuitePage.running && SuitePage.screenText().split("\n").some((row) => row.includes(t)),
                kWaitMs, `"${text}" on the screen`, text);
  } catch (e) {
    const shown = (await screenText(page).catch(() => "")).split("\n").filter((l) => l.trim()).join(" | ");
    throw new Error(`${e.message}; the screen shows: ${shown}`);
  }
}

// Types a script into the page; at each snap the canvas is compared with the headless snap. On the
// held clock a sleep moves the page's hold on and waits until the program stands there, keys are
// typed while the clock stands, and the clock runs free once the script has run out.
async function typeScript(page, script, snaps, label, held = false, otherRows = []) {
  for (const step of script) {
    const blank = step.indexOf(" ");
    const word = blank < 0 ? step : step.slice(0, blank), rest = blank < 0 ? "" : step.slice(blank + 1);
    if (word === "type" || word === "line") {
      if (rest) await page.keyboard.type(rest, { delay: 5 });
      if (word === "line") await page.keyboard.press("Enter");
      if (held) await until(page, () => SuitePage.keys.length === 0, kWaitMs, "the keys taken");
    } else if (word === "key") {
      await page.keyboard.press(kKeys[rest] || rest.toUpperCase());
      if (held) await until(page, () => SuitePage.keys.length === 0, kWaitMs, "the key taken");
    } else if (word === "wait") {
      if (held) throw new Error(`${label}: the held clock has no wait step (${step})`);
      await waitText(page, rest);
    } else if (word === "sleep" && held) {
      const until_ = await page.evaluate((s) => { SuitePage.hold(SuitePage.holdUntil + s); return SuitePage.holdUntil; },
                                         Number(rest));
      await until(page, (t) => SuitePage.heldAt === t, kWaitMs, `the program held at ${until_} s`, until_);
    } else if (word === "sleep") {
      await new Promise((r) => setTimeout(r, Number(rest) * 1000));
    } else if (word === "snap") {
      const want = readPng(path.join(snaps, rest + ".png"));
      if (!held) await new Promise((r) => setTimeout(r, 100));  // keys typed ahead have been taken
      const got = await framePixels(page);
      // The text rows that the page shows otherwise (16 pixels each in the text mode) are left out.
      const other = (i) => otherRows.includes(Math.floor(i / 3 / got.width / 16) + 1);
      const sameSize = got.width === want.width && got.height === want.height;
      const same = sameSize && (otherRows.length ? !got.rgb.some((v, i) => !other(i) && v !== want.rgb[i]) : got.rgb.equals(want.rgb));
      let differing = 0, box = [Infinity, Infinity, -1, -1];
      if (!same && got.rgb.length === want.rgb.length)
        for (let i = 0; i < got.rgb.length; i += 3) {
          if (other(i) || !got.rgb.compare(want.rgb, i, i + 3, i, i + 3)) continue;
          ++differing;
          const x = (i / 3) % got.width, y = Math.floor(i / 3 / got.width);
          box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
        }
      check(same, `${label}: snap ${rest}: frame ${got.width}x${got.height} against headless ` +
                  `${want.width}x${want.height}, ${differing} pixels differ (within ${box})`);
    }
  }
  if (held) await page.evaluate(() => SuitePage.hold(Infinity));
}

// Waits for the page's first picture and gives it the keyboard; a program that plays sound, opened
// by the address, waits for a key first, which this gives it.
async function ready(page) {
  await until(page, () => SuitePage.running && SuitePage.firstPictureAt !== null, kWaitMs, "the first picture");
  await page.focus("#keys");
  if (await page.evaluate(() => SuitePage.waitingForStart)) {
    await page.keyboard.press("Shift");
    await until(page, () => !SuitePage.waitingForStart, kWaitMs, "the program started");
  }
}

async function openPage(context, url, held = false, viewport = kDesk) {
  const page = await context.newPage();
  page.on("pageerror", (e) => console.log("page error:", e.message));
  // The page's own Content-Security-Policy refuses nothing that the page itself loads or runs.
  page.on("console", (m) => {
    // (127.0.0.2 is the address that the policy's own case asks for, to be refused.)
    if (m.type() === "error" && /Content Security Policy/i.test(m.text()) && !m.text().includes("127.0.0.2"))
      check(false, `the page's policy refused: ${m.text()}`);
  });
  if (held) await page.evaluateOnNewDocument((clock) => {
    window.suiteHeldClock = true;
    if (clock) window.suiteHeldWallClock = clock;
  }, typeof held === "number" ? held : 0);
  await page.setViewport(viewport);
  await page.goto(url, { timeout: kWaitMs });
  await ready(page);
  return page;
}

async function reload(page) {
  await page.reload({ timeout: kWaitMs });
  await ready(page);
}

// The browser has one clipboard for all its contexts: the cases that use it take turns.
let clipboardTurn = Promise.resolve();
function oneAtATime(body) {
  const turn = clipboardTurn.then(body);
  clipboardTurn = turn.catch(() => {});
  return turn;
}

// A key pressed with a modifier held (Ctrl+F6, say).
async function chord(page, modifier, key) {
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
}

// A control of the page's bar, clicked or (on a phone) tapped.
async function control(page, what, tap = false) {
  const button = await page.$(`#controls [data-do="${what}"]`);
  await (tap ? button.tap() : button.click());
}

// The file of a download whose name matches `pattern`, once the browser has written it whole (no
// download of the folder under way, its size the same for a moment).
async function downloaded(dir, pattern) {
  let size = -1;
  for (const deadline = Date.now() + kWaitMs; Date.now() < deadline; await new Promise((r) => setTimeout(r, 100))) {
    const names = fs.readdirSync(dir), name = names.find((n) => pattern.test(n));
    if (!name || names.some((n) => n.endsWith(".crdownload"))) continue;
    const now = fs.statSync(path.join(dir, name)).size;
    if (now === size) return path.join(dir, name);
    size = now;
  }
  throw new Error(`no download matching ${pattern} in ${dir}`);
}

// Whether the picture on view is the headless machine's screen.png: pixel for pixel.
async function showsPicture(page, png) {
  const got = await framePixels(page), want = readPng(png);
  return got.width === want.width && got.height === want.height && got.rgb.equals(want.rgb);
}

// The text of a file on the page's file system.
const pageFile = (page, file) => page.evaluate((f) => FS.analyzePath(f).exists ? new TextDecoder().decode(FS.readFile(f)) : null, file);
const noticed = (page, pattern, what) =>
  until(page, (p) => SuitePage.notices.some((n) => new RegExp(p).test(n)), kWaitMs, what, pattern.source);

// A case in a browser context of its own (an empty drive); `body` gets the context. Its downloads
// go to a folder of its own (downloadsOf).
const downloadFolders = new Map();
const downloadsOf = (context) => downloadFolders.get(context);
async function inContext(label, body, options = {}) {
  if (process.env.CASES && !new RegExp(process.env.CASES).test(label)) return;  // CASES=regexp: those cases only
  await caseSlot();
  try {
    await inContextNow(label, body, options);
  } finally {
    caseDone();
  }
}

// Cases run at once, a few for each processor this process may use, so that a small machine is not
// swamped by dozens of pages running their programs at the same time.
const kCasesAtOnce = Math.max(2, 3 * os.availableParallelism());
let casesRunning = 0;
const casesWaiting = [];
async function caseSlot() {
  if (casesRunning < kCasesAtOnce) {
    ++casesRunning;
    return;
  }
  await new Promise((resolve) => casesWaiting.push(resolve));
}
function caseDone() {
  const next = casesWaiting.shift();
  if (next) next();
  else --casesRunning;
}

async function inContextNow(label, body, options) {
  const downloadPath = tempDir("suite-web-download-");
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: "allow", downloadPath }, ...options });
  downloadFolders.set(context, downloadPath);
  try {
    await body(context);
    console.log(`ok ${label} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    check(false, `${label}: ${e.message}`);
  } finally {
    // (A context closed while the browser writes its download stops the browser.)
    for (const end = Date.now() + kWaitMs; fs.readdirSync(downloadPath).some((n) => n.endsWith(".crdownload")) && Date.now() < end;)
      await new Promise((r) => setTimeout(r, 50));
    await context.close();
  }
}

const server = await serve(webDir);
const browser = await launch();
const url = (name = "") => server.url + "index.html" + (name ? "#" + name : "");
const started = Date.now();
try {
  // Every session and every case below in its own browser context, so that each starts with an
  // empty drive; as many run at once as the machine takes (kCasesAtOnce).
  const runs = kSessions.map((session) => inContext(session.name || "launcher", async (context) => {
    const snaps = await headless(session.name, session.script, null, session.clock);
    const page = await openPage(context, url(session.name), session.held ? wallClock(session.clock) || true : false);
    await typeScript(page, session.script, snaps, session.name || "launcher", session.held, session.otherRows);
    if (session.ends) await waitText(page, session.ends);  // its key ended it
  }));

  // Files: a text written by scribe is there after a reload, read back by scribe itself.
  runs.push(inContext("files kept across a reload", async (context) => {
    const page = await openPage(context, url("scribe"));
    await typeScript(page, ["wait Kraj rada", "type d", "wait SPACE", "type  ", "line kept.txt", "line čuvano, u pregledniku",
                            "line", "wait Pritisnite neki taster"], null, "files");
    await new Promise((r) => setTimeout(r, 300));
    await reload(page);
    await typeScript(page, ["type x", "wait Kraj rada", "type c", "type  ", "line kept.txt", "line n",
                            "wait čuvano, u pregledniku"], null, "files after a reload");
  }));

  // Files: payroll's worker file, written in one visit, is listed in the next as the headless
  // machine lists the same file.
  runs.push(inContext("payroll's workers kept across a reload", async (context) => {
    const enter = ["wait poduzeću", "line 2", "wait Izbor:", "line 1", "line 2", "line Ana Horvat", "line Đuro Šimić",
                   "wait Izbor:", "line 9"];
    const list = ["wait poduzeću", "line 2", "wait Izbor:", "line 5", "wait ISPLATA", "snap list"];
    const cwd = tempDir();
    await headless("payroll", enter, cwd);
    const snaps = await headless("payroll", list, cwd);
    const page = await openPage(context, url("payroll"));
    await typeScript(page, enter, null, "payroll's workers");
    await until(page, () => SuitePage.saves > 0 && SuitePage.screenText().includes("četrnaest programa"), kWaitMs,
                "payroll ended and its file saved");
    await reload(page);
    await typeScript(page, list, snaps, "payroll's workers after a reload");
    const text = await screenText(page);
    check(text.includes("Ana Horvat") && text.includes("Đuro Šimić"), "payroll's workers after a reload: not listed");
  }));

  // The printer: payroll's listing in the panel, and the panel's download, are the headless
  // machine's printer lines, each whole (one is longer than 80 columns), under the job's heading.
  // The panel is folded until the program prints; then it opens beside the picture at a desk of
  // 1280 pixels, as wide as a whole 80-column line.
  runs.push(inContext("printer panel and its download", async (context) => {
    const script = ["wait poduzeću", "line 2", "wait Izbor:", "line 1", "line 2", "line Ana Horvat", "line Đuro Šimić",
                    "line 3", "line 123456.5", "line 500", "line 3000", "line 500", "line 4", "line 18", "line 6",
                    "wait Izbor:"];
    const want = fs.readFileSync(path.join(await headless("payroll", script), "printer.txt"), "utf8");
    const page = await openPage(context, url("payroll"), false, { width: 1280, height: 800 });
    check(!(await page.$eval("#printer", (d) => d.open)), "printer: the panel is open before anything is printed");
    await typeScript(page, script, null, "printer");
    await until(page, (n) => SuitePage.printed.length >= n, kWaitMs, "the printer lines", want.split("\n").length - 1);
    const panel = await page.evaluate(() => SuitePage.printed.join("\n") + "\n");
    check(panel === want && want.split("\n").some((l) => l.length > 80),
          `printer: the panel's lines ${JSON.stringify(panel)} against headless ${JSON.stringify(want)}`);
    await page.click("#download");
    const file = path.join(downloadsOf(context), "printer.txt");
    const deadline = Date.now() + kWaitMs;
    while (!fs.existsSync(file) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
    if (check(fs.existsSync(file), "printer: the download button gave no printer.txt")) {
      const [heading, ...lines] = fs.readFileSync(file, "utf8").split("\n");
      check(/^=== Print job \d\d-\d\d-\d{4} \d\d:\d\d:\d\d ===$/.test(heading), `printer: the download's heading "${heading}"`);
      check(lines.join("\n") === want, `printer: the download's lines ${JSON.stringify(lines)} against headless`);
    }
    check(await page.evaluate(() => document.activeElement.id === "keys"), "printer: Download took the keys");
    // Every line whole: the panel scrolls sideways where a line is wider than it; an 80-column line
    // fits without scrolling.
    const panelBox = await page.$eval("#printout", (p) => {
      const probe = document.createElement("span");
      probe.textContent = "═".repeat(80);
      p.appendChild(probe);
      const style = getComputedStyle(p), box = p.getBoundingClientRect();
      const room = box.left + p.clientLeft + p.clientWidth - parseFloat(style.paddingRight);
      const line = probe.getBoundingClientRect().right;
      probe.remove();
      const picture = document.getElementById("picture").getBoundingClientRect();
      return { overflow: style.overflowX, open: p.parentNode.open, line, room, beside: box.left >= picture.right,
               pictureWidth: picture.width };
    });
    check(["auto", "scroll"].includes(panelBox.overflow), `printer: lines cut (${JSON.stringify(panelBox)})`);
    check(panelBox.open && panelBox.beside && panelBox.line <= panelBox.room,
          `printer: at 1280 pixels the panel (open, beside the picture) holds no whole 80-column line: ${JSON.stringify(panelBox)}`);
    // Beside the panel the picture keeps at least its own 640 pixels across, so that no column of
    // its pixels is lost.
    check(panelBox.pictureWidth >= 640, `printer: at 1280 pixels the open panel leaves the picture ${panelBox.pictureWidth} pixels wide`);
    await reload(page);
    const kept = await page.$eval("#printout", (p) => p.textContent);
    check(want.split("\n").every((l) => kept.includes(l)), "printer: the panel lost its text at a reload");
  }));

  // Storage refused: IndexedDB will not open, by throwing (as an opaque origin or a private window
  // makes it) or by failing the request. The page says so, and a file written does not count as kept.
  runs.push(...[
    { how: "throws", error: "SecurityError", label: "storage refused (open throws)" },
    { how: "fails", error: "UnknownError", label: "storage refused (open fails)" },
  ].map(({ how, error, label }) => inContext(label, async (context) => {
    const page = await context.newPage();
    await page.evaluateOnNewDocument((how, name) => {
      IDBFactory.prototype.open = function () {
        const error = new DOMException("this page may not keep data", name);
        if (how === "throws") throw error;
        const request = {};
        setTimeout(() => {
          request.error = error;
          if (request.onerror) request.onerror({ target: request, preventDefault() {} });
        }, 0);
        return request;
      };
    }, how, error);
    await page.goto(url("scribe"), { timeout: kWaitMs });
    await until(page, () => SuitePage.running && SuitePage.firstPictureAt !== null, kWaitMs, "the first picture");
    const line = await page.$eval("#storage", (p) => p.textContent);
    check(line.includes("Files are not kept") && line.includes(error), `${label}: the page says "${line}"`);
    await page.focus("#keys");
    await typeScript(page, ["wait Kraj rada", "type d", "wait SPACE", "type  ", "line lost.txt", "line red", "line",
                            "wait Path/File access error: lost.txt"], null, label);
    const text = await screenText(page);
    check(!text.includes("Pritisnite neki taster za meni"), `${label}: the program went on as if the file were kept`);
  })));

  // Storage full: the browser's quota refuses the write, and the run time says "Disk full".
  runs.push(inContext("storage full", async (context) => {
    const page = await context.newPage();
    await page.evaluateOnNewDocument(() => {
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (...args) {
        if (window.storageFull) throw new DOMException("the quota is used up", "QuotaExceededError");
        return put.apply(this, args);
      };
    });
    await page.goto(url("scribe"), { timeout: kWaitMs });
    await until(page, () => SuitePage.running && SuitePage.firstPictureAt !== null, kWaitMs, "the first picture");
    await page.focus("#keys");
    await page.evaluate(() => { window.storageFull = true; });
    await typeScript(page, ["wait Kraj rada", "type d", "wait SPACE", "type  ", "line full.txt", "line red",
                            "line", "wait Disk full: full.txt"], null, "storage full");
    const text = await screenText(page);
    check(!text.includes("Pritisnite neki taster za meni"), "storage full: the program went on as if the file were kept");
  }));

  // Sound: a hangman game's tones are the headless machine's. Opened by its address, the game waits
  // for a key that starts the audio, and every tone is heard.
  runs.push(inContext("sound", async (context) => {
    const script = ["wait otipkajte", "line 3", "wait UPIŠI", "line a", "line e", "line q", "sleep 1"];
    const out = await headless("hangman", script);
    const want = fs.readFileSync(path.join(out, "events.jsonl"), "utf8").split("\n").filter(Boolean)
      .map((l) => JSON.parse(l)).filter((e) => e.ev === "tone").map((e) => `${e.hz}/${e.seconds}`);
    const page = await context.newPage();
    await page.setViewport({ width: 1200, height: 760 });
    await page.goto(url("hangman"), { timeout: kWaitMs });
    await until(page, () => SuitePage.running && SuitePage.waitingForStart, kWaitMs, "the start prompt");
    check(await page.evaluate(() => SuitePage.audio === null && !document.getElementById("start").hidden &&
                                    !SuitePage.screenText().includes("otipkajte")),
          "sound: the program started, or the audio, before any key");
    await page.focus("#keys");
    await page.keyboard.press("Shift");
    await typeScript(page, script, null, "sound");
    const got = await page.evaluate(() => SuitePage.tones.map((t) => `${Math.round(t.hz * 1e6) / 1e6}/${Math.round(t.seconds * 1e6) / 1e6}`));
    check(await page.evaluate(() => SuitePage.tones.every((t) => t.heard)), "sound: a tone came before the audio ran");
    check(want.length > 0 && JSON.stringify(got) === JSON.stringify(want),
          `sound: page tones ${JSON.stringify(got)} against headless ${JSON.stringify(want)}`);
  }));
  // Files: a tune recorded and saved by keypiano loads again, in the same visit and after a reload,
  // and the file has the usual permissions; keypiano's own sample tune loads too.
  runs.push(inContext("keypiano's tunes load", async (context) => {
    const page = await openPage(context, url("keypiano"));
    const load = (name) => ["wait učitati", "line d", "wait Otipkajte", `line ${name}`, "wait snimiti"];
    await typeScript(page, ["wait učitati", "line n", "type 951", "type 0", "wait poslušati", "line d", "wait snimiti",
                            "line d", "wait Otipkajte", "line moja", "wait četrnaest programa"], null, "keypiano save");
    const mode = await page.evaluate(() => FS.stat("/suite/moja.muz").mode);
    check((mode & 0o666) === 0o644 || (mode & 0o666) === 0o666, `keypiano: the tune's mode ${mode.toString(8)}`);
    const loaded = async (what) => {
      const text = await screenText(page);
      check(!/error|not found/i.test(text), `keypiano: ${what}: ${text}`);
    };
    await typeScript(page, ["type k", "key enter", ...load("moja")], null, "keypiano load");
    await loaded("moja in the same visit");
    await reload(page);
    await typeScript(page, load("moja"), null, "keypiano load after a reload");
    await loaded("moja after a reload");
    // The sample is a long tune: its first notes on the strip show it loaded.
    await typeScript(page, ["line n", "wait četrnaest programa", "type k", "key enter", "wait učitati", "line d",
                            "wait Otipkajte", "line primjer", "sleep 1.5"], null, "keypiano's sample");
    await loaded("the sample primjer");
    const strip = await screenText(page);
    check(/[A-H]+\s+primjer/.test(strip), `keypiano: the sample primjer does not play: ${strip}`);
  }));

  // Files in two tabs: the first tab keeps the drive, the second says so and saves nothing, and no
  // tab's file is lost; once the first closes, the second keeps files, and a third tab sees both.
  runs.push(inContext("two tabs keep each other's files", async (context) => {
    const write = (name) => ["wait Kraj rada", "type d", "wait SPACE", "type  ", `line ${name}`, "line red", "line"];
    const storage = (page) => page.$eval("#storage", (p) => p.textContent);
    const first = await openPage(context, url("scribe"));
    const second = await openPage(context, url("scribe"));
    check(/Another tab of this page has the files/.test(await storage(second)),
          `two tabs: the second tab says "${await storage(second)}"`);
    check((await storage(first)) === "", `two tabs: the first tab says "${await storage(first)}"`);
    await typeScript(second, [...write("b.txt"), "wait Path/File access error: b.txt"], null, "two tabs: second");
    await typeScript(first, [...write("a.txt"), "wait Pritisnite neki taster"], null, "two tabs: first");
    await until(first, () => SuitePage.saves > 0, kWaitMs, "a.txt saved");
    await first.close();
    await until(second, () => SuitePage.driveOwner, kWaitMs, "the drive passed to the second tab");
    check(/keeps the files now/.test(await storage(second)), `two tabs: after the first closed "${await storage(second)}"`);
    await typeScript(second, ["type x", "wait četrnaest programa", "type s", "key enter", ...write("b.txt"),
                              "wait Pritisnite neki taster"], null, "two tabs: second again");
    await until(second, () => SuitePage.saves > 0, kWaitMs, "b.txt saved");
    const third = await openPage(context, url("scribe"));
    const names = await third.evaluate(() => FS.readdir("/suite"));
    check(names.includes("a.txt") && names.includes("b.txt"), `two tabs: a third tab finds ${names.join(", ")}`);
  }));

  // The picture: the largest 4:3 size that fits, at device pixels, every source column and row
  // shown; in full screen 4:3 with black bars.
  const pictureBox = (page) => page.evaluate(() => {
    const c = SuitePage.canvas.getBoundingClientRect(), room = document.getElementById("room");
    return { width: c.width, height: c.height, bottom: c.bottom, canvasWidth: SuitePage.canvas.width,
             canvasHeight: SuitePage.canvas.height, roomWidth: room.clientWidth, innerWidth, innerHeight,
             below: document.getElementById("below").offsetHeight, ratio: devicePixelRatio,
             scrollHeight: document.scrollingElement.scrollHeight, scrollWidth: document.scrollingElement.scrollWidth };
  });
  // Each source pixel that differs from a neighbour across (or above and below) is shown: the
  // canvas pixel at its centre is nearer its colour than the neighbour's. Gives the columns and
  // rows of the source where most such pixels are not.
  const lostLines = async (page) => {
    const frame = await framePixels(page), canvas = await canvasPixels(page);
    const at = (img, x, y) => { const i = 3 * (y * img.width + x); return [img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]]; };
    const far = (a, b) => Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]);
    const lost = { columns: [], rows: [] };
    for (const [across, count, other] of [[true, frame.width, frame.height], [false, frame.height, frame.width]]) {
      for (let s = 1; s + 1 < count; ++s) {
        let seen = 0, missed = 0;
        for (let t = 0; t < other; ++t) {
          const [x, y] = across ? [s, t] : [t, s];
          const here = at(frame, x, y);
          for (const d of [-1, 1]) {
            const there = across ? at(frame, x + d, y) : at(frame, x, y + d);
            if (!far(here, there)) continue;
            const shown = at(canvas, Math.floor((x + 0.5) * canvas.width / frame.width),
                             Math.floor((y + 0.5) * canvas.height / frame.height));
            ++seen;
            if (far(shown, here) >= far(shown, there)) ++missed;
          }
        }
        if (seen >= 8 && missed * 2 > seen) (across ? lost.columns : lost.rows).push(s);
      }
    }
    return lost;
  };
  runs.push(...[
    { label: "a wide window", viewport: { width: 1920, height: 950 } },
    { label: "a 2x screen", viewport: { width: 1200, height: 760, deviceScaleFactor: 2 } },
    { label: "a phone", viewport: { width: 400, height: 800, deviceScaleFactor: 2, isMobile: true, hasTouch: true } },
  ].map((c) => inContext(`the picture on ${c.label}`, async (context) => {
    const page = await openPage(context, url(), false, c.viewport);
    await waitText(page, "četrnaest programa");
    const box = await pictureBox(page);
    check(box.canvasWidth * 3 === box.canvasHeight * 4, `picture on ${c.label}: canvas ${box.canvasWidth}x${box.canvasHeight} is not 4:3`);
    check(Math.abs(box.width * box.ratio - box.canvasWidth) < 1.5 && Math.abs(box.height * box.ratio - box.canvasHeight) < 1.5,
          `picture on ${c.label}: canvas ${box.canvasWidth}x${box.canvasHeight} for a box of ${box.width}x${box.height} at ${box.ratio}`);
    const fillsWidth = box.width >= box.roomWidth - 4, fillsHeight = box.bottom + box.below >= box.innerHeight - 24;
    check(fillsWidth || fillsHeight, `picture on ${c.label}: ${box.width}x${box.height} is not the largest that fits ` +
                                     `(room ${box.roomWidth} wide, window ${box.innerWidth}x${box.innerHeight})`);
    check(box.scrollWidth <= box.innerWidth, `picture on ${c.label}: the page is ${box.scrollWidth} px wide`);
    const lost = await lostLines(page);
    check(!lost.columns.length && !lost.rows.length,
          `picture on ${c.label}: source columns ${lost.columns.slice(0, 12)} and rows ${lost.rows.slice(0, 12)} are not shown`);
  })));
  runs.push(inContext("full screen keeps 4:3", async (context) => {
    const page = await openPage(context, url());
    await waitText(page, "četrnaest programa");
    await page.keyboard.down("Alt");
    await page.keyboard.press("Enter");
    await page.keyboard.up("Alt");
    await until(page, () => document.fullscreenElement && document.fullscreenElement.id === "screen", kWaitMs, "full screen");
    await until(page, () => SuitePage.canvas.getBoundingClientRect().height > 500 ||
                            SuitePage.canvas.getBoundingClientRect().width >= innerWidth - 1, kWaitMs, "the picture laid out");
    const box = await page.evaluate(() => {
      const c = SuitePage.canvas.getBoundingClientRect(), s = document.getElementById("screen").getBoundingClientRect();
      return { width: c.width, height: c.height, screenWidth: s.width, screenHeight: s.height,
               background: getComputedStyle(document.getElementById("screen")).backgroundColor };
    });
    check(Math.abs(box.width * 3 - box.height * 4) < 4, `full screen: the picture is ${box.width}x${box.height}`);
    check(box.width >= box.screenWidth - 4 || box.height >= box.screenHeight - 4,
          `full screen: ${box.width}x${box.height} in a screen of ${box.screenWidth}x${box.screenHeight}`);
    check(box.background === "rgb(0, 0, 0)", `full screen: bars of ${box.background}`);
    const lost = await lostLines(page);
    check(!lost.columns.length && !lost.rows.length, `full screen: columns ${lost.columns.slice(0, 12)} rows ${lost.rows.slice(0, 12)} lost`);
  }));

  // A phone: the page fits 400 px, the printer panel below the picture at full width, a row of named
  // keys that drives the launcher, a tap on the picture gives the input box (the system keyboard),
  // and a tap on a launcher row starts that program.
  runs.push(inContext("a phone", async (context) => {
    const page = await openPage(context, url(), false,
                                { width: 400, height: 800, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await waitText(page, "četrnaest programa");
    const layout = await page.evaluate(() => {
      const picture = document.getElementById("picture").getBoundingClientRect();
      const panel = document.getElementById("printout").getBoundingClientRect();
      const names = [...document.querySelectorAll("#keyrow button")].filter((b) => b.offsetWidth > 0)
        .map((b) => b.getAttribute("aria-label") || b.textContent);
      return { width: document.scrollingElement.scrollWidth, picture: [picture.left, picture.right, picture.bottom],
               panel: [panel.top, panel.width], names };
    });
    check(layout.width <= 400, `phone: the page is ${layout.width} px wide`);
    check(layout.picture[0] >= 0 && layout.picture[1] <= 400, `phone: the picture spans ${layout.picture}`);
    check(layout.panel[0] >= layout.picture[2] && layout.panel[1] >= 300, `phone: the printer panel at ${layout.panel}`);
    const want = ["Esc", "Enter", "Backspace", "Left", "Right", "Up", "Down", "Home", "End", "Space",
                  ...Array.from({ length: 10 }, (_, i) => `F${i + 1}`)];
    check(want.every((n) => layout.names.includes(n)), `phone: the row of keys has ${layout.names}`);
    const tapKey = async (name) => {
      const button = await page.$(`#keyrow button[aria-label="${name}"]`);
      await button.tap();
    };
    await tapKey("Down");
    await tapKey("Down");
    await tapKey("Enter");
    await waitText(page, "Kraj rada");  // the third program, scribe
    await page.evaluate(() => document.activeElement.blur());
    const picture = await page.$("#picture");
    await picture.tap();
    check(await page.evaluate(() => document.activeElement.id === "keys"), "phone: a tap on the picture gives no keyboard");
    await page.keyboard.type("k");
    await waitText(page, "četrnaest programa");
    // A tap on payroll's row of the list starts payroll.
    const row = await page.evaluate(() => {
      const rows = SuitePage.screenText().split("\n"), r = rows.findIndex((t) => /║\s+(►\s+)?payroll\s/.test(t));
      const c = SuitePage.canvas.getBoundingClientRect();
      return { x: c.left + c.width / 2, y: c.top + (r + 0.5) * c.height / 25 };
    });
    await page.touchscreen.tap(row.x, row.y);
    await waitText(page, "poduzeću");
  }));

  // Keys: the browser's own shortcuts are left to it, the program's keys and the page's own are
  // taken; after a failed start the page takes none.
  runs.push(inContext("keys left to the browser", async (context) => {
    const page = await openPage(context, url("scribe"));
    await waitText(page, "Kraj rada");
    const taken = (keys) => page.evaluate((keys) => keys.map(([key, code, mods]) => {
      const e = new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true, ...mods });
      document.getElementById("keys").dispatchEvent(e);
      return e.defaultPrevented;
    }), keys);
    const browserKeys = [["r", "KeyR", { ctrlKey: true }], ["l", "KeyL", { ctrlKey: true }], ["t", "KeyT", { ctrlKey: true }],
                         ["f", "KeyF", { ctrlKey: true }], ["p", "KeyP", { ctrlKey: true }], ["F5", "F5", {}],
                         ["F11", "F11", {}], ["F12", "F12", {}], ["I", "KeyI", { ctrlKey: true, shiftKey: true }],
                         ["ArrowLeft", "ArrowLeft", { altKey: true }]];
    const programKeys = [["Enter", "Enter", {}], ["ArrowDown", "ArrowDown", {}], ["Escape", "Escape", {}], ["F1", "F1", {}],
                         ["Backspace", "Backspace", {}], ["F5", "F5", { ctrlKey: true }]];
    const left = await taken(browserKeys), kept = await taken(programKeys);
    check(left.every((p) => !p), `keys: the browser's keys taken: ${browserKeys.filter((k, i) => left[i]).map((k) => k[0])}`);
    check(kept.every((p) => p), `keys: the program's keys left: ${programKeys.filter((k, i) => !kept[i]).map((k) => k[0])}`);
    // A touch keyboard's Backspace deletes the input box's character: the program gets Backspace.
    const pushed = await page.evaluate(() => {
      const box = document.getElementById("keys"), push = SuitePage.push, got = [];
      SuitePage.push = (code) => got.push(code);
      box.value = "";
      box.dispatchEvent(new InputEvent("input", { inputType: "deleteContentBackward", bubbles: true }));
      box.value = "č";
      box.dispatchEvent(new InputEvent("input", { inputType: "insertText", data: "č", bubbles: true }));
      SuitePage.push = push;
      return [got, box.value, box.selectionStart, box.selectionEnd];
    });
    check(JSON.stringify(pushed) === JSON.stringify([[8, 0x10d], " ", 0, 1]), `keys: a touch keyboard's keys gave ${JSON.stringify(pushed)}`);
    await page.evaluate(() => SuitePage.aborted("test"));
    const after = await taken(programKeys.slice(0, 2));
    check(after.every((p) => !p), "keys: taken after a failed start");
  }));

  // Errors said in a sentence: a missing module, a damaged one, no IndexedDB, a store that never
  // answers.
  runs.push(...[
    { label: "a missing module", answer: { status: 404, body: "" }, want: /could not be loaded.*suite\.wasm.*reload/i },
    { label: "a damaged module", answer: { status: 200, contentType: "application/wasm", body: "not a module at all" },
      want: /damaged.*reload/i },
  ].map((c) => inContext(`errors: ${c.label}`, async (context) => {
    const page = await context.newPage();
    await page.setRequestInterception(true);
    page.on("request", (r) => (r.url().endsWith("suite.wasm") ? r.respond(c.answer) : r.continue()));
    await page.goto(url("scribe"), { timeout: kWaitMs, waitUntil: "domcontentloaded" });
    const text = await until(page, () => !document.getElementById("problem").hidden &&
                                         document.getElementById("problem").textContent, kWaitMs, "the problem said");
    check(c.want.test(text) && !/Aborted|ASSERTIONS|RuntimeError|CompileError/.test(text), `errors: ${c.label}: "${text}"`);
  })));
  runs.push(...[
    { label: "no IndexedDB", setup: () => Object.defineProperty(window, "indexedDB", { value: undefined }),
      want: /Files are not kept.*no IndexedDB/, save: "Path/File access error: lost.txt" },
    { label: "no Web Locks", setup: () => Object.defineProperty(navigator, "locks", { value: undefined }),
      want: /^$/, save: "Pritisnite neki taster" },
    { label: "a store that does not answer", setup: () => {
        window.suiteStorageTimeoutMs = 300;
        IDBFactory.prototype.open = () => ({});
      }, want: /Files are not kept.*did not answer/ },
  ].map((c) => inContext(`errors: ${c.label}`, async (context) => {
    const page = await context.newPage();
    await page.evaluateOnNewDocument(c.setup);
    await page.goto(url("scribe"), { timeout: kWaitMs });
    await ready(page);
    await waitText(page, "Kraj rada");
    const line = await page.$eval("#storage", (p) => p.textContent);
    check(c.want.test(line), `errors: ${c.label}: the page says "${line}"`);
    if (c.save) await typeScript(page, ["type d", "wait SPACE", "type  ", "line lost.txt", "line red", "line",
                                        `wait ${c.save}`], null, c.label);
  })));

  // Focus: after a click on the printer panel (unfolded by its heading) or on Download the keys go
  // to the program.
  runs.push(inContext("focus after clicks", async (context) => {
    const page = await openPage(context, url());
    await waitText(page, "četrnaest programa");
    await page.click("#printer summary");
    await page.click("#printout");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await waitText(page, "poduzeću");  // the second program, payroll
    await page.evaluate(() => { document.getElementById("download").disabled = false; });
    await page.click("#download");
    check(await page.evaluate(() => document.activeElement.id === "keys"), "focus: Download keeps the keys");
    await downloaded(downloadsOf(context), /^printer\.txt$/);  // (a context closed while it downloads stops the browser)
  }));

  // A page that is going lets the drive go at once, for the page after it in the tab, and then
  // saves nothing more (the next page may already have read the drive).
  runs.push(inContext("drive let go as the page goes", async (context) => {
    const page = await openPage(context, url("scribe"));
    await waitText(page, "Kraj rada");
    const held = await page.evaluate(async () => {
      const before = (await navigator.locks.query()).held.map((l) => l.name);
      SuitePage.leave({ persisted: false });
      await new Promise((r) => setTimeout(r, 50));
      return [before, (await navigator.locks.query()).held.map((l) => l.name)];
    });
    check(held[0].includes("suite-drive") && !held[1].includes("suite-drive"), `drive let go: locks held ${JSON.stringify(held)}`);
    await page.focus("#keys");
    await typeScript(page, ["type d", "wait SPACE", "type  ", "line late.txt", "line red", "line",
                            "wait Path/File access error: late.txt"], null, "drive let go");
  }));

  // The text cursor while a program waits for a key: it blinks on the page's own timer, in the
  // screen's ink, and the program sleeps until the key (no wake-up for the blink).
  runs.push(inContext("cursor blink", async (context) => {
    const page = await openPage(context, url("meter-report"));
    await until(page, () => SuitePage.cursorTold !== "", kWaitMs, "the text cursor");
    await new Promise((r) => setTimeout(r, 300));
    await page.evaluate(() => {
      window.wakeUps = 0;
      const sleep = SuitePage.sleep;
      SuitePage.sleep = function (...args) {
        ++window.wakeUps;
        return sleep.apply(this, args);
      };
    });
    const { box, ink } = await page.$eval("#cursor", (c) => {
      const r = c.getBoundingClientRect();
      // The whole pixel of the screen in the middle of the cursor's place (at least two pixels high).
      return { box: { x: Math.floor(r.x + r.width / 2), y: Math.floor(r.y + r.height / 2), width: 1, height: 1 },
               ink: SuitePage.cursorTold.split(" ")[0] };
    });
    // The middle of the cursor's place, as the screen shows it, until it has changed a few times
    // (a screenshot takes tens of milliseconds, or hundreds on a busy machine).
    const seen = [];
    const changes = () => seen.filter((c, i) => i > 0 && c !== seen[i - 1]).length;
    for (const end = Date.now() + 5000; Date.now() < end && changes() < 3;) {
      const shot = await page.screenshot({ encoding: "base64", clip: box });
      seen.push(await page.evaluate(async (png) => {
        const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
        const picture = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
        const canvas = new OffscreenCanvas(picture.width, picture.height), g = canvas.getContext("2d");
        g.drawImage(picture, 0, 0);
        const [r, gr, b] = g.getImageData(0, 0, 1, 1).data;
        return "#" + [r, gr, b].map((v) => v.toString(16).padStart(2, "0")).join("");
      }, shot));
    }
    check(seen.includes(ink) && seen.some((c) => c !== ink) && changes() >= 2,
          `cursor blink: ink ${ink}, the cursor's place showed ${seen.join(" ")}`);
    const wakeUps = await page.evaluate(() => window.wakeUps);
    check(wakeUps === 0, `cursor blink: the waiting program woke ${wakeUps} times`);
  }));

  // Screen readers: the screen's text in a live region, a label on the canvas, a name on every button.
  runs.push(inContext("screen reader", async (context) => {
    const page = await openPage(context, url());
    await until(page, () => /četrnaest programa/.test(document.getElementById("live").textContent), kWaitMs, "the live region");
    const a = await page.evaluate(() => ({
      live: document.getElementById("live").getAttribute("aria-live"),
      label: SuitePage.canvas.getAttribute("aria-label"),
      unnamed: [...document.querySelectorAll("button")].filter((b) => !(b.getAttribute("aria-label") || b.textContent.trim())).length,
      hidden: document.getElementById("live").getBoundingClientRect().width <= 1,
    }));
    check(a.live === "polite" && a.label && a.unnamed === 0 && a.hidden, `screen reader: ${JSON.stringify(a)}`);
  }));

  // Offline: after the first visit the service worker has the page's files, and the suite opens
  // with the network gone; the manifest names the icon.
  runs.push(inContext("offline", async (context) => {
    const page = await openPage(context, url());
    await until(page, () => navigator.serviceWorker.controller !== null, kWaitMs, "the service worker");
    // An app is installed only with an icon of 144 pixels or more.
    const icons = await page.evaluate(async () => {
      const manifest = await (await fetch("manifest.webmanifest")).json();
      return Promise.all(manifest.icons.map(async (i) => [i.sizes, (await fetch(i.src)).ok]));
    });
    check(icons.some(([sizes, ok]) => ok && Number(sizes.split("x")[0]) >= 144), `offline: the manifest's icons ${icons}`);
    await page.setOfflineMode(true);
    await page.goto(server.url + "index.html?offline#scribe", { timeout: kWaitMs });  // a new document, not a new #
    await ready(page);
    await waitText(page, "Kraj rada");
  }));

  // ---------------------------------------------------------------- The page's own functions

  // Back to the list from a program in the middle of writing a file: Ctrl+Break, the bar's control
  // clicked, and the control tapped on a phone. The program ends as its own end would: the file it
  // was adding lines to is closed whole, with every line typed, and kept in the browser's storage.
  // The list that comes back is the page's, whose Esc ends nothing.
  runs.push(...[
    { label: "Ctrl+Break", viewport: kDesk, leave: (page) => chord(page, "Control", "Pause") },
    { label: "the List control clicked", viewport: kDesk, leave: (page) => control(page, "back") },
    { label: "the List control tapped on a phone", viewport: kPhone, leave: (page) => control(page, "back", true) },
  ].map((c) => inContext(`back to the list by ${c.label}`, async (context) => {
    const page = await openPage(context, url("scribe"), false, c.viewport);
    const write = (lines) => ["wait Kraj rada", "type d", "wait SPACE", "type  ", "line kept.txt", ...lines.map((l) => `line ${l}`)];
    await typeScript(page, [...write(["prvi", "drugi"]), "line", "wait Pritisnite neki taster", "type x", "wait Kraj rada"],
                     null, c.label);
    await until(page, () => SuitePage.saves > 0, kWaitMs, "kept.txt saved");
    const title = await page.evaluate(() => document.title);
    check(title.includes(c.viewport.hasTouch ? "◂ List: back to the list" : "Ctrl+Break: back to the list"),
          `${c.label}: the title "${title}"`);
    await typeScript(page, write(["novi", "redak"]), null, c.label);
    await c.leave(page);
    await waitText(page, "četrnaest programa");
    const whole = "prvi\r\ndrugi\r\nnovi\r\nredak\r\n";
    check((await pageFile(page, "/suite/kept.txt")) === whole, `${c.label}: kept.txt holds ${JSON.stringify(await pageFile(page, "/suite/kept.txt"))}`);
    const help = (await screenText(page)).split("\n")[20];
    check(help.includes("Enter: pokreni") && !help.includes("Esc"), `${c.label}: the list's help "${help}"`);
    await page.keyboard.press("Escape");
    await new Promise((r) => setTimeout(r, 300));
    check((await screenText(page)).includes("četrnaest programa"), `${c.label}: Esc ended the page's list`);
    await reload(page);
    check((await pageFile(page, "/suite/kept.txt")) === whole, `${c.label}: kept.txt after a reload`);
  })));

  // Every control of the bar does what its tooltip says, clicked at a desk and tapped on a phone.
  runs.push(...[["clicked", kDesk, false], ["tapped", kPhone, true]].map(([how, viewport, tap]) =>
    inContext(`every control ${how}`, async (context) => {
      await context.overridePermissions(server.url.replace(/\/$/, ""), ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
      const page = await openPage(context, url("scribe"), false, viewport);
      const press = (what) => control(page, what, tap);
      const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
      await waitText(page, "Kraj rada");
      await press("fullscreen");
      await until(page, () => document.fullscreenElement && document.fullscreenElement.id === "screen", kWaitMs, `${how}: full screen`);
      await page.evaluate(() => document.exitFullscreen());
      await until(page, () => !document.fullscreenElement, kWaitMs, `${how}: full screen left`);
      await press("sound");
      check(await page.evaluate(() => !SuitePage.soundOn && document.getElementById("sound").getAttribute("aria-pressed") === "false"),
            `${how}: the sound is still on`);
      await press("sound");
      check(await page.evaluate(() => SuitePage.soundOn), `${how}: the sound is still off`);
      await press("picture");
      const picture = fs.readFileSync(await downloaded(downloadsOf(context), /^scribe-.*\.png$/));
      const size = await page.evaluate(() => [SuitePage.canvas.width, SuitePage.canvas.height]);
      check(picture.readUInt32BE(16) === size[0] && picture.readUInt32BE(20) === size[1], `${how}: the picture saved is not the canvas's`);
      await oneAtATime(async () => {
        await press("copy");
        const text = await until(page, () => navigator.clipboard.readText(), kWaitMs, `${how}: the screen's text copied`);
        check(text.includes("Kraj rada") && text === (await screenText(page)).replace(/\n+$/, ""), `${how}: copied "${text}"`);
        await page.evaluate(() => navigator.clipboard.writeText("d"));
        await press("paste");
        await waitText(page, "SPACE");  // scribe's d: writing a file
        await press("link");
        const link = await until(page, () => SuitePage.lastLink, kWaitMs, `${how}: the link`);
        check(link.startsWith(url() + "#run=") && (await clipboard()) === link, `${how}: the link ${link}`);
      });
      await press("keys");
      await until(page, () => SuitePage.recordingKeys && SuitePage.screenText().includes("Kraj rada"), kWaitMs, `${how}: scribe again, its keys recorded`);
      await page.keyboard.type("c");
      await waitText(page, "SPACE");
      await press("keys");
      const script = fs.readFileSync(await downloaded(downloadsOf(context), /^scribe-.*\.script$/), "utf8");
      check(/^# scribe, recorded from its start at .* in the page .*\n(sleep [\d.]+\n)?type c\n$/.test(script),
            `${how}: the keys' script ${JSON.stringify(script)}`);
      await press("video");
      await until(page, () => SuitePage.video !== null, kWaitMs, `${how}: a video recorded`);
      await new Promise((r) => setTimeout(r, 500));
      await press("video");
      await downloaded(downloadsOf(context), /^scribe-.*\.webm$/);
      // A recording opened replays; a key of the person's takes the keyboard from it.
      const [chooser] = await Promise.all([page.waitForFileChooser({ timeout: kWaitMs }), press("open")]);
      const file = path.join(tempDir(), "menu.script");
      fs.writeFileSync(file, "wait Kraj rada\nsleep 30\ntype d\n");
      await chooser.accept([file]);
      await until(page, () => SuitePage.replays.length > 0 && SuitePage.screenText().includes("Kraj rada"), kWaitMs,
                  `${how}: the replay of the file opened`);
      await new Promise((r) => setTimeout(r, 200));
      await page.keyboard.type("c");
      await noticed(page, /The replay stopped at your key \(script line 2: sleep 30 not reached\)/, `${how}: the replay stopped`);
      await press("back");
      await waitText(page, "četrnaest programa");
    })));

  // A recording made in the page (Ctrl+F6, then Ctrl+F6 again) is a script that the headless
  // machine replays, on the clock the recording names, to the screen the page showed.
  runs.push(inContext("a recording made in the page replays headless", async (context) => {
    const page = await openPage(context, url("payroll"));
    await waitText(page, "poduzeću");
    await chord(page, "Control", "F6");
    await until(page, () => SuitePage.recordingKeys, kWaitMs, "payroll from its start, recorded");
    await typeScript(page, ["wait poduzeću", "line 2", "wait Izbor:", "line 1", "line 2", "line Ana Horvat", "line Đuro Šimić",
                            "wait Izbor:", "line 5", "wait ISPLATA"], null, "recording");
    await new Promise((r) => setTimeout(r, 300));
    const shown = await framePixels(page);
    await chord(page, "Control", "F6");
    const file = await downloaded(downloadsOf(context), /^payroll-.*\.script$/);
    const script = fs.readFileSync(file, "utf8");
    const clock = /--clock "([^"]+)"/.exec(script);
    check(clock && script.startsWith("# payroll, recorded from its start at "), `recording: its first line ${script.split("\n")[0]}`);
    const out = await headless("payroll", script, null, clock && clock[1]);
    const want = readPng(path.join(out, "screen.png"));
    check(shown.width === want.width && shown.rgb.equals(want.rgb), `recording: the headless replay's last screen is not the page's:\n${script}`);
  }));

  // The record key in the list records the next program started, from its start, as in the window.
  runs.push(inContext("the record key in the list", async (context) => {
    const page = await openPage(context, url());
    await waitText(page, "četrnaest programa");
    await chord(page, "Control", "F6");
    await until(page, () => document.title.endsWith("the next program is recorded"), kWaitMs, "the list's title");
    await typeScript(page, ["key enter", "wait Početno stanje - dana", "line 01.12.26."], null, "the record key in the list");
    await chord(page, "Control", "F6");
    const script = fs.readFileSync(await downloaded(downloadsOf(context), /^meter-report-.*\.script$/), "utf8");
    // The keys typed, whatever steps the recorder makes of them at the pace they came.
    const typed = script.split("\n").map((l) => l.startsWith("type ") ? l.slice(5) : l.startsWith("line") ? l.slice(5) + "\n" :
                                                 l === "key enter" ? "\n" : "").join("");
    check(/^# meter-report, recorded from its start at [\d-]+ [\d:]+ in the page .*; replay: suite meter-report --headless --on-copy /.test(script) &&
          typed === "01.12.26.\n", `the record key in the list: ${JSON.stringify(script)}`);
  }));

  // A script made for the headless machine, dropped on the page, replays on the program on view on a
  // drive of its own: the page shows the headless machine's screen, the replay's files stay on its
  // drive, and the visitor's own drive comes back when the program ends.
  runs.push(inContext("a headless script dropped on the page replays", async (context) => {
    const script = ["wait poduzeću", "line 2", "wait Izbor:", "line 1", "line 2", "line Ana Horvat", "line Đuro Šimić",
                    "wait Izbor:", "line 5", "wait ISPLATA"];
    const out = await headless("payroll", script);
    const page = await openPage(context, url("payroll"));
    await waitText(page, "poduzeću");
    await page.evaluate((text) => {
      const carried = new DataTransfer();
      carried.items.add(new File([text], "payroll.txt"));
      document.dispatchEvent(new DragEvent("drop", { dataTransfer: carried, bubbles: true, cancelable: true }));
    }, script.join("\n") + "\n");
    await noticed(page, /The replay has run to its end/, "the replay's end");
    check(await showsPicture(page, path.join(out, "screen.png")), "dropped script: the page's screen is not the headless machine's");
    const status = await page.$eval("#replay", (p) => p.textContent);
    check(/Replay of payroll from payroll\.txt, on a drive of its own/.test(status), `dropped script: the page says "${status}"`);
    const drives = await page.evaluate(() => [FS.readdir("/replay"), FS.readdir("/suite")]);
    check(drives[0].includes("poduzece.dat") && !drives[1].includes("poduzece.dat"), `dropped script: the drives hold ${JSON.stringify(drives)}`);
    await chord(page, "Control", "Pause");
    await waitText(page, "četrnaest programa");
    await noticed(page, /back to your own files/, "the visitor's drive back");
    await reload(page);
    check(!(await page.evaluate(() => FS.readdir("/suite"))).includes("poduzece.dat"), "dropped script: the replay's file reached the visitor's drive");
  }));

  // A script that names no program, opened on the list, replays on the list, as the headless machine
  // replays it on the launcher; the List control leaves the program it started, then the replay's
  // list for the visitor's own.
  runs.push(inContext("a script for the list", async (context) => {
    const page = await openPage(context, url());
    await waitText(page, "četrnaest programa");
    await page.evaluate(() => SuitePage.openFile(new File(["key down\nkey enter\nwait poduzeću\n"], "list.script")));
    await noticed(page, /The replay has run to its end/, "the list's replay");
    check(await page.evaluate(() => SuitePage.replayProgram === "suite" && SuitePage.programName === "payroll"),
          "a script for the list: not replayed on the list");
    await control(page, "back");
    await waitText(page, "četrnaest programa");
    check(await page.evaluate(() => SuitePage.replayProgram === "suite" && !document.getElementById("back").disabled),
          "a script for the list: the replay's list cannot be left");
    await control(page, "back");
    await until(page, () => SuitePage.replayProgram === "" && document.getElementById("back").disabled, kWaitMs,
                "the visitor's own list");
    await waitText(page, "četrnaest programa");
  }));

  // A link copied in one browser replays the run in another that has never seen the page: the same
  // screen, on a drive of its own, and that browser's storage never opened. The link's recording
  // never reaches the server.
  runs.push(inContext("a link replays in a fresh browser", async (context) => {
    const page = await openPage(context, url("scribe"));
    await typeScript(page, ["wait Kraj rada", "type d", "wait SPACE", "type  ", "line link.txt", "line iz poveznice", "line",
                            "wait Pritisnite neki taster"], null, "link");
    await new Promise((r) => setTimeout(r, 300));
    const shown = await framePixels(page);
    const link = await oneAtATime(async () => {
      await chord(page, "Control", "F9");
      return until(page, () => SuitePage.lastLink, kWaitMs, "the link");
    });
    const fresh = await browser.createBrowserContext();
    try {
      const other = await fresh.newPage();
      const before = server.requests.length;
      await other.goto(link, { timeout: kWaitMs });
      await noticed(other, /The replay has run to its end/, "the link's replay");
      const got = await framePixels(other);
      check(got.rgb.equals(shown.rgb), "link: the replay's screen is not the run's");
      const opened = await other.evaluate(async () => (await indexedDB.databases()).map((d) => d.name));
      check(opened.length === 0, `link: the fresh browser's storage has ${opened}`);
      const drives = await other.evaluate(() => [FS.readdir("/replay"), FS.readdir("/suite")]);
      check(drives[0].includes("link.txt") && !drives[1].includes("link.txt"), `link: the drives hold ${JSON.stringify(drives)}`);
      const fragment = link.slice(link.indexOf("#") + 1);
      check(!server.requests.slice(before).some((r) => r.includes(fragment.slice(4, 40))), "link: its recording reached the server");
    } finally {
      await fresh.close();
    }
  }));

  // A recording that is no script, or names a program the suite lacks, is refused with the line at
  // fault, and the program on view goes on; a link that is damaged, or unpacks past 16 MiB, too.
  runs.push(inContext("bad recordings refused", async (context) => {
    const page = await openPage(context, url("scribe"));
    await waitText(page, "Kraj rada");
    for (const [text, want] of [
      ["type d\ntpye x\n", /bad\.script is not replayed: script line 2: unknown step: tpye/],
      ["sleep 1\nkey bogus\n", /bad\.script is not replayed: script line 2: unknown key name: bogus/],
      ["# replay: suite nosuch --headless --script FILE\nline 1\n", /bad\.script is not replayed: it replays nosuch, a program/],
    ]) {
      await page.evaluate((t) => SuitePage.openFile(new File([t], "bad.script")), text);
      await noticed(page, want, `the refusal ${want}`);
    }
    check(await page.evaluate(() => SuitePage.replays.length === 0), "bad recordings: one was replayed");
    await typeScript(page, ["type d", "wait SPACE"], null, "bad recordings: scribe goes on");
    const bomb = zlib.deflateRawSync(Buffer.alloc((16 << 20) + 1, 0x20)).toString("base64url");
    for (const [fragment, want] of [["#run=@@not-a-link", /damaged/], ["#run=" + bomb, /larger than 16 MiB/]]) {
      const other = await context.newPage();
      await other.goto(url() + fragment, { timeout: kWaitMs });
      await noticed(other, want, `the link refused ${want}`);
      await waitText(other, "četrnaest programa");
      await other.close();
    }
  }));

  // The page's video (Ctrl+F7, then Ctrl+F7 again): a WebM of the canvas and the page's sound, which
  // ffprobe reads with a video and an audio stream.
  runs.push(inContext("a video of the page", async (context) => {
    const page = await openPage(context, url("hangman"));
    await waitText(page, "otipkajte");
    await chord(page, "Control", "F7");
    await until(page, () => SuitePage.video !== null, kWaitMs, "the video started");
    await typeScript(page, ["line 3", "wait UPIŠI", "line a", "line e", "sleep 1"], null, "video");
    await chord(page, "Control", "F7");
    const file = await downloaded(downloadsOf(context), /^hangman-.*\.webm$/);
    const probe = await new Promise((resolve) => execFile("ffprobe", ["-v", "error", "-show_entries",
      "stream=codec_type,codec_name:format=duration", "-of", "json", file], (error, stdout, stderr) =>
      resolve(error ? { error: `${error.message} ${stderr}` } : JSON.parse(stdout))));
    const kinds = (probe.streams || []).map((st) => `${st.codec_type}:${st.codec_name}`);
    check(kinds.some((k) => k.startsWith("video:")) && kinds.some((k) => k.startsWith("audio:")),
          `video: ffprobe finds ${JSON.stringify(probe)}`);
  }));

  // The page's policy: its own files and scripts only. Every page above checks that it refused
  // nothing of the page's own (openPage); here a request elsewhere is refused.
  runs.push(inContext("the page loads only its own files", async (context) => {
    const page = await openPage(context, url());
    const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (m) => m.content);
    check(/default-src 'none'/.test(policy) && /script-src 'self' 'wasm-unsafe-eval' 'sha256-/.test(policy) &&
          !/unsafe-inline|\*/.test(policy), `policy: ${policy}`);
    const refused = await page.evaluate(() => new Promise((resolve) => {
      addEventListener("securitypolicyviolation", (e) => resolve(e.violatedDirective), { once: true });
      fetch("http://127.0.0.2:9/elsewhere").catch(() => {});
    }));
    check(refused === "connect-src", `policy: a request elsewhere was refused by ${refused}`);
  }));

  // A case that stops with an error (a wait that timed out) is a failure; the others still end.
  for (const run of await Promise.allSettled(runs))
    if (run.status === "rejected") check(false, run.reason && run.reason.message || String(run.reason));
} finally {
  await browser.close();
  server.close();
  for (const dir of temporary) fs.rmSync(dir, { recursive: true, force: true });
}
console.log(`browser tests: ${failures ? failures + " failed" : "all passed"} in ${((Date.now() - started) / 1000).toFixed(1)} s`);
process.exit(failures ? 1 : 0);
