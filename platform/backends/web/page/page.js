// The page's side of the web backend (web.cpp): the canvas and its text cursor, the keyboard
// mapped to the console's keys as the window maps them, the speaker through WebAudio, the printer
// panel and the page's lines about storage. Loaded before suite.js.
"use strict";

const kExtended = 0x200000;   // an extended key: its scan code plus this
const kPasted = 0x400000;     // a pasted character: its code point plus this
const kVolume = 0.25;         // of full scale, as the window's speaker
const kFadeSeconds = 0.003;   // soft edges, so that no tone clicks
const kJoinSeconds = 0.05;    // a tone this close after the last keeps its distance from it
const kLeadSeconds = 0.02;    // a tone after a silence starts this far ahead of the audio clock
const kSaveTimeoutMs = 15000; // a save of the drive that never answers is a failure

// Keys that carry no text, by the browser's key name: control codes, or extended scan codes.
const kNamedKeys = {
  Enter: 13, Backspace: 8, Escape: 27,
  ArrowUp: kExtended + 72, ArrowDown: kExtended + 80, ArrowLeft: kExtended + 75, ArrowRight: kExtended + 77,
  Home: kExtended + 71, End: kExtended + 79, PageUp: kExtended + 73, PageDown: kExtended + 81,
  Insert: kExtended + 82, Delete: kExtended + 83, F11: kExtended + 133, F12: kExtended + 134,
};
for (let n = 1; n <= 10; ++n) kNamedKeys["F" + n] = kExtended + 58 + n;

const SuitePage = {
  keys: [],
  wake: null,
  canvas: null,
  context: null,
  cursorBox: null,
  audio: null,
  audioStartedAt: null,   // performance.now() when the first key or click started the audio
  lastEndClock: -1e9,     // the program's clock at the end of the last tone
  lastEndAudio: 0,        // and the audio clock's
  tones: [],              // every tone as the headless machine's events name them
  printed: [],            // every printer line
  pictures: 0,
  firstPictureAt: null,
  loadedAt: performance.now(),
  running: false,
  storage: "",            // the last storage problem, for the page's line
  saves: 0,               // saves of the drive that the browser's storage took
  // The held clock, for the page's tests: the program's time jumps as on the headless machine, up
  // to holdUntil, where it stands (heldAt) until the hold is moved on.
  heldClock: Boolean(window.suiteHeldClock),
  holdUntil: 0,
  heldAt: -1,

  // ---------------------------------------------------------------- Waiting and keys

  sleep(ms, wakeOnKey, onFrame) {
    return new Promise((resolve) => {
      if (wakeOnKey && this.keys.length) return resolve();
      let timer = 0, frame = 0, done = false;
      const finish = () => {
        if (done) return;
        done = true;
        if (timer) clearTimeout(timer);
        if (frame) cancelAnimationFrame(frame);
        this.wake = null;
        resolve();
      };
      this.wake = wakeOnKey ? finish : null;
      if (onFrame) frame = requestAnimationFrame(finish);
      if (ms < 2e9) timer = setTimeout(finish, ms);
    });
  },

  hold(seconds) {
    this.holdUntil = seconds;
    if (this.wake) this.wake();
  },

  takeKey() { return this.keys.length ? this.keys.shift() : -1; },

  push(code) {
    this.keys.push(code);
    if (this.wake) this.wake();
  },

  startName() { return decodeURIComponent(location.hash.replace(/^#/, "")); },
  ready() { this.running = true; },
  title(text) { document.title = text; },

  // ---------------------------------------------------------------- The picture

  present(rgba, width, height) {
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    this.context.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    if (this.firstPictureAt === null) this.firstPictureAt = performance.now();
    ++this.pictures;
  },

  cursor(on, x, y, width, height, rgb) {
    const box = this.cursorBox;
    if (!on) return void (box.style.display = "none");
    const w = this.canvas.width, h = this.canvas.height;
    box.style.left = (100 * x / w) + "%";
    box.style.top = (100 * y / h) + "%";
    box.style.width = (100 * Math.min(width, w - x) / w) + "%";
    box.style.height = (100 * height / h) + "%";
    box.style.background = "#" + rgb.toString(16).padStart(6, "0");
    box.style.display = x < w ? "block" : "none";
  },

  // The 4:3 picture at the largest whole multiple of 640x480 that fits beside the panel.
  layout() {
    const screen = document.getElementById("screen");
    const room = document.getElementById("room");
    const k = Math.max(1, Math.floor(Math.min(room.clientWidth / 640, (window.innerHeight - 120) / 480)));
    screen.style.width = 640 * k + "px";
    screen.style.height = 480 * k + "px";
  },

  // ---------------------------------------------------------------- The speaker

  // Browsers let a page make sound only after a key or a click.
  startAudio() {
    if (!this.audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      this.audio = new Context();
      this.audioStartedAt = performance.now();
    }
    if (this.audio.state === "suspended") this.audio.resume();
  },

  tone(start, now, speakerHz, soundSeconds, seconds, hz) {
    this.tones.push({ t: now, hz: hz, seconds: seconds });
    const a = this.audio;
    const gap = start - this.lastEndClock;
    this.lastEndClock = start + seconds;
    if (!a || a.state !== "running") return;
    let at = a.currentTime + Math.max(0, start - now) + kLeadSeconds;
    if (gap > -1e-6 && gap < kJoinSeconds && this.lastEndAudio > a.currentTime) at = this.lastEndAudio + gap;
    this.lastEndAudio = at + seconds;
    if (!(speakerHz > 0) || !(soundSeconds > 0)) return;
    const fade = Math.min(kFadeSeconds, soundSeconds / 2);
    const wave = a.createOscillator();
    wave.type = "square";
    wave.frequency.value = speakerHz;
    const gain = a.createGain();
    gain.gain.setValueAtTime(0, at);
    gain.gain.linearRampToValueAtTime(kVolume, at + fade);
    gain.gain.setValueAtTime(kVolume, at + soundSeconds - fade);
    gain.gain.linearRampToValueAtTime(0, at + soundSeconds);
    wave.connect(gain).connect(a.destination);
    wave.start(at);
    wave.stop(at + soundSeconds + 0.01);
  },

  // ---------------------------------------------------------------- The printer

  printerLine(text, jobStart) {
    const panel = document.getElementById("printout");
    if (jobStart) {
      const d = new Date(), two = (n) => String(n).padStart(2, "0");
      const heading = `=== Print job ${two(d.getMonth() + 1)}-${two(d.getDate())}-${d.getFullYear()} ` +
                      `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())} ===`;
      panel.textContent += (panel.textContent ? "\n" : "") + heading + "\n";
    }
    panel.textContent += text + "\n";
    panel.scrollTop = panel.scrollHeight;
    this.printed.push(text);
    document.getElementById("download").disabled = false;
  },

  downloadPrintout() {
    const text = document.getElementById("printout").textContent;
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([text], { type: "text/plain;charset=utf-8" }));
    link.download = "printer.txt";
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  },

  // ---------------------------------------------------------------- Storage

  withTimeout(promise) {
    return Promise.race([promise, new Promise((done) =>
      setTimeout(() => done(new Error("the browser's storage did not answer")), kSaveTimeoutMs))]);
  },

  storageProblem(error, atStart) {
    const what = (error && (error.name || error.message)) || String(error);
    this.storage = what;
    document.getElementById("storage").textContent = atStart
      ? `Files are not kept: the browser refuses this page its storage (${what}). Saving a file will fail.`
      : `A file could not be kept in the browser's storage (${what}).`;
  },

  // ---------------------------------------------------------------- Keyboard

  // Keys without text, the control chords and the page's own keys; letters, digits and signs come
  // as text through the input box, composed by the keyboard layout (AltGr and dead keys included).
  keyDown(e) {
    this.startAudio();
    if (e.isComposing) return;
    const altGr = e.getModifierState && e.getModifierState("AltGraph");
    if (e.key === "Enter" && e.altKey) {
      e.preventDefault();
      if (!e.repeat) this.toggleFullscreen();
      return;
    }
    if (e.ctrlKey && !e.altKey && !altGr) {
      if (e.key === "F5") {
        e.preventDefault();
        if (!e.repeat) this.savePicture();
        return;
      }
      if ((e.key === "v" || e.key === "V") && !e.shiftKey) return;  // the paste arrives as input
      if ((e.key === "c" || e.key === "C") && e.shiftKey) {
        e.preventDefault();
        if (!e.repeat) this.copyScreen();
        return;
      }
      const letter = /^Key([A-Z])$/.exec(e.code);
      if (letter) {
        e.preventDefault();
        return this.push(letter[1].charCodeAt(0) - 64);
      }
    }
    if (e.key === "Tab") {
      e.preventDefault();
      return this.push(e.shiftKey ? kExtended + 15 : 9);
    }
    const code = kNamedKeys[e.key];
    if (code !== undefined) {
      e.preventDefault();
      this.push(code);
    }
  },

  input(e) {
    const box = e.target;
    if (e.isComposing) return;
    const text = box.value;
    box.value = "";
    const pasted = e.inputType === "insertFromPaste";
    for (let i = 0; i < text.length; ++i) {
      const c = text.codePointAt(i);
      if (c > 0xffff) ++i;
      if (pasted) {
        if (c === 13) {
          if (text[i + 1] === "\n") ++i;
          this.push(13);
        } else if (c === 10) this.push(13);
        else if (c === 9) this.push(9);
        else if (c >= 0x20 && c !== 0x7f) this.push(kPasted + c);
      } else if (c >= 0x20 && c !== 0x7f) {
        this.push(c);
      }
    }
  },

  toggleFullscreen() {
    const screen = document.getElementById("screen");
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen();
  },

  savePicture() {
    const link = document.createElement("a");
    link.href = this.canvas.toDataURL("image/png");
    link.download = (document.title.split(" ")[0] || "suite") + ".png";
    link.click();
  },

  // Read while the program waits; a direct call, since ccall would take it for an asynchronous one.
  screenText() { return UTF8ToString(Module._web_screen_text()); },
  pictureCurrent() { return Module._web_picture_current() === 1; },

  copyScreen() {
    const text = this.screenText().replace(/\n+$/, "");
    if (navigator.clipboard) navigator.clipboard.writeText(text).catch(() => {});
  },

  // ---------------------------------------------------------------- The page

  start() {
    this.canvas = document.getElementById("canvas");
    this.context = this.canvas.getContext("2d");
    this.cursorBox = document.getElementById("cursor");
    const box = document.getElementById("keys");
    box.addEventListener("keydown", (e) => this.keyDown(e));
    box.addEventListener("input", (e) => this.input(e));
    box.addEventListener("compositionend", (e) => this.input({ target: box, inputType: "insertText" }));
    const focus = () => box.focus({ preventScroll: true });
    document.getElementById("screen").addEventListener("pointerdown", (e) => {
      this.startAudio();
      e.preventDefault();
      focus();
    });
    document.addEventListener("keydown", (e) => { if (e.target !== box && e.target.tagName !== "BUTTON") { focus(); } });
    document.getElementById("download").addEventListener("click", () => this.downloadPrintout());
    window.addEventListener("resize", () => this.layout());
    window.addEventListener("hashchange", () => location.reload());
    this.layout();
    focus();
  },

  // The page cannot run from a file:// address (the browser refuses to fetch the module there),
  // nor without WebAssembly; it says so instead of staying blank.
  refuse(why) {
    const line = document.getElementById("problem");
    line.textContent = why;
    line.hidden = false;
  },
};

var Module = {
  canvas: null,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onAbort: (what) => SuitePage.refuse("The suite stopped: " + what + ". Reload the page to start again."),
};

SuitePage.start();
if (location.protocol === "file:") {
  SuitePage.refuse("This page must be served by a web server (the browser refuses to load its module from a " +
                   "file:// address). For example: cd build-web && python3 -m http.server, then open " +
                   "http://localhost:8000/");
} else if (typeof WebAssembly !== "object") {
  SuitePage.refuse("This browser cannot run WebAssembly, which the suite needs.");
}
