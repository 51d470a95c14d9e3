// The page's side of the web backend (web.cpp): the canvas and its text cursor, the keyboard
// mapped to the console's keys as the window maps them, the row of keys for touch screens, the
// speaker through WebAudio, the printer panel, the drive's owner among the page's tabs, the screen's
// text for screen readers and the page's lines about storage. Loaded before suite.js.
"use strict";

const kExtended = 0x200000;   // an extended key: its scan code plus this
const kPasted = 0x400000;     // a pasted character: its code point plus this
const kVolume = 0.25;         // of full scale, as the window's speaker
const kFadeSeconds = 0.003;   // soft edges, so that no tone clicks
const kJoinSeconds = 0.05;    // a tone this close after the last keeps its distance from it
const kLeadSeconds = 0.02;    // a tone after a silence starts this far ahead of the audio clock
const kSaveTimeoutMs = window.suiteStorageTimeoutMs || 15000;  // a store that never answers has failed
const kReadAloudMs = 300;     // the screen's text for screen readers follows it this often at most
const kBlinkMs = 250;         // the text cursor shown for this long, then hidden for as long
const kDriveLock = "suite-drive";
const kDriveStore = "FILE_DATA";  // the file system's store of files in the drive's database
const kDriveWaitMs = 300;     // how long a tab waits for the drive before another tab has it
const kPrintoutKey = "suite-printout";
const kBoxText = " ";         // what the input box holds between keys (see armBox)

// Keys that carry no text, by the browser's key name: control codes, or extended scan codes. F5,
// F11 and F12 stay the browser's (reload, full screen, its tools): no program reads them, and the
// row of keys gives F5 to a program that would.
const kNamedKeys = {
  Enter: 13, Backspace: 8, Escape: 27, Tab: 9,
  ArrowUp: kExtended + 72, ArrowDown: kExtended + 80, ArrowLeft: kExtended + 75, ArrowRight: kExtended + 77,
  Home: kExtended + 71, End: kExtended + 79, PageUp: kExtended + 73, PageDown: kExtended + 81,
  Insert: kExtended + 82, Delete: kExtended + 83,
};
for (let n = 1; n <= 10; ++n) if (n !== 5) kNamedKeys["F" + n] = kExtended + 58 + n;

// The row of keys for a touch screen: its label and the key it gives.
const kKeyRow = [
  ["Esc", 27], ["Enter", 13], ["⌫", 8, "Backspace"], ["←", kExtended + 75, "Left"], ["→", kExtended + 77, "Right"],
  ["↑", kExtended + 72, "Up"], ["↓", kExtended + 80, "Down"], ["Home", kExtended + 71], ["End", kExtended + 79],
  ["Space", 32], ...Array.from({ length: 10 }, (_, i) => [`F${i + 1}`, kExtended + 59 + i]),
];

// The programs that play sound: opened by the page's address, each waits for a key or a tap
// first, since a browser lets a page sound only after one.
const kSoundPrograms = ["keypiano", "toneplayer", "rainsong", "anthem", "melody", "hangman"];

// The text cursor's blink on a canvas of one pixel that the page stretches over the cursor's
// place: filled in the cursor's colour while it is shown, cleared while it is hidden. Returns the
// function that tells it the cursor's look: null (no cursor), or { color, blinkFrom } with
// blinkFrom in ms since 1970, when the first shown quarter of a second began (NaN: always shown).
// It runs in a worker too, and so uses nothing of the page's.
function cursorBlinker(canvas, blinkMs) {
  const context = canvas.getContext("2d");
  let look = null, timer = 0, shown = false;
  const show = (on) => {
    if (on === shown) return;
    shown = on;
    context.clearRect(0, 0, canvas.width, canvas.height);
    if (!on) return;
    context.fillStyle = look.color;
    context.fillRect(0, 0, canvas.width, canvas.height);
  };
  const blink = () => {
    clearTimeout(timer);
    timer = 0;
    if (!look) return show(false);
    if (Number.isNaN(look.blinkFrom)) return show(true);
    const into = (performance.timeOrigin + performance.now() - look.blinkFrom) % (2 * blinkMs);
    show(into < blinkMs);
    // A moment past the change, so that the timer never wakes just before it.
    timer = setTimeout(blink, blinkMs - (into % blinkMs) + 1);
  };
  return (next) => {
    if (look && next && next.color !== look.color) shown = false;  // drawn again in its new colour
    look = next;
    blink();
  };
}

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
  failed: false,          // the suite could not start or stopped: the page takes no keys
  storage: "",            // the last storage problem, for the page's line
  saves: 0,               // saves of the drive that the browser's storage took
  driveOwner: false,      // this tab keeps the drive's files
  pictureWidth: 0,        // the canvas's size in device pixels
  pictureHeight: 0,
  waitingForStart: false,
  readAloudTimer: 0,
  // The held clock, for the page's tests: the program's time jumps as on the headless machine, up
  // to holdUntil, where it stands (heldAt) until the hold is moved on.
  heldClock: Boolean(window.suiteHeldClock),
  heldWallClock: window.suiteHeldWallClock === undefined ? NaN : Number(window.suiteHeldWallClock),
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

  // A program that plays sound, opened by the address, starts with a key or a tap, so that the
  // browser lets its first note sound. Any other starts at once.
  awaitStart(name) {
    if (!kSoundPrograms.includes(name) || (this.audio && this.audio.state === "running")) return Promise.resolve();
    const note = document.getElementById("start");
    note.hidden = false;
    this.waitingForStart = true;
    return new Promise((resolve) => {
      this.started = () => {
        this.started = null;
        this.waitingForStart = false;
        note.hidden = true;
        resolve();
      };
    });
  },
  started: null,

  // ---------------------------------------------------------------- The picture

  // The module's pixels (RGBA, `width` x `height`) from `at` in its memory; the rectangle x, y, w, h
  // of them changed.
  present(buffer, at, width, height, x, y, w, h) {
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
      x = y = 0;
      w = width;
      h = height;
    }
    const pixels = new ImageData(new Uint8ClampedArray(buffer, at, width * height * 4), width, height);
    this.context.putImageData(pixels, 0, 0, x, y, w, h);
    if (this.firstPictureAt === null) this.firstPictureAt = performance.now();
    ++this.pictures;
    this.readAloudSoon();
  },

  // The text cursor, in parts of the picture. While it is on, it blinks on a timer of its own (see
  // cursorBlinker), shown for a quarter of a second from `blinkFrom` (ms of performance.now()) and
  // hidden for as long, so that the program sleeps until a key; with `blinkFrom` NaN it stays shown.
  cursor(on, left, top, width, height, rgb, blinkFrom) {
    const box = this.cursorBox, place = [left, top, width, height].join();
    if (on && place !== this.cursorPlace) {
      // Moved only when it moves: a blink changes the canvas's one pixel alone.
      this.cursorPlace = place;
      box.style.left = 100 * left + "%";
      box.style.top = 100 * top + "%";
      box.style.width = 100 * width + "%";
      box.style.height = 100 * height + "%";
    }
    const look = on ? { color: "#" + rgb.toString(16).padStart(6, "0"), blinkFrom: performance.timeOrigin + blinkFrom } : null;
    const told = look ? look.color + " " + look.blinkFrom : "";
    if (told === this.cursorTold) return;
    this.cursorTold = told;
    if (!this.tellBlinker) this.startBlinker(box);
    this.tellBlinker(look);
  },
  cursorPlace: "",
  cursorTold: "",
  tellBlinker: null,

  // The blink runs in a worker of its own where the browser lets a worker draw the cursor's canvas,
  // so that no blink wakes the page's own thread; on the page otherwise. Started with the first
  // cursor, not while the page loads.
  startBlinker(canvas) {
    if (window.Worker && canvas.transferControlToOffscreen) {
      try {
        const source = `"use strict";
          let tell = null;
          onmessage = (e) => {
            if (e.data.canvas) tell = (${cursorBlinker})(e.data.canvas, ${kBlinkMs});
            else tell(e.data.look);
          };`;
        const worker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
        const offscreen = canvas.transferControlToOffscreen();
        worker.postMessage({ canvas: offscreen }, [offscreen]);
        this.tellBlinker = (look) => worker.postMessage({ look });
        return;
      } catch (e) {
        // Blinked on the page.
      }
    }
    this.tellBlinker = cursorBlinker(canvas, kBlinkMs);
  },

  // The picture at the largest 4:3 size that fits: beside the printer panel, or under it on a
  // narrow screen, or the whole screen in full screen (black bars beside it). Its canvas has one
  // pixel for each device pixel, so that it is sharp on any screen.
  layout() {
    const screen = document.getElementById("screen");
    const picture = document.getElementById("picture");
    const ratio = window.devicePixelRatio || 1;
    let width, height;
    if (document.fullscreenElement === screen) {
      width = window.innerWidth;
      height = window.innerHeight;
    } else {
      const room = document.getElementById("room");
      const below = document.getElementById("below");
      width = room.clientWidth;
      const top = screen.getBoundingClientRect().top + window.scrollY;
      height = Math.max(120, window.innerHeight - top - below.offsetHeight - 16);
      if (window.innerWidth < 700) height = Math.max(height, width * 3 / 4);
    }
    const unit = Math.max(1, Math.floor(Math.min(width * ratio / 4, height * ratio / 3)));
    const w = 4 * unit, h = 3 * unit;
    picture.style.width = w / ratio + "px";
    picture.style.height = h / ratio + "px";
    if (w === this.pictureWidth && h === this.pictureHeight) return;
    this.pictureWidth = w;
    this.pictureHeight = h;
    if (this.running) Module._web_redraw();
  },

  // ---------------------------------------------------------------- Screen readers

  readAloudSoon() {
    if (this.readAloudTimer || !this.running) return;
    this.readAloudTimer = setTimeout(() => {
      this.readAloudTimer = 0;
      const text = this.screenText().replace(/\s+$/, "");
      const region = document.getElementById("live");
      if (region.textContent !== text) region.textContent = text;
    }, kReadAloudMs);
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
    const a = this.audio;
    this.tones.push({ t: now, hz: hz, seconds: seconds, heard: Boolean(a && a.state === "running") });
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
    try {
      sessionStorage.setItem(kPrintoutKey, panel.textContent);
    } catch (e) {
      // A tab that keeps nothing loses the panel's text at a reload only.
    }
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

  hasIndexedDB() {
    try {
      return typeof indexedDB !== "undefined" && indexedDB !== null;
    } catch (e) {
      return false;
    }
  },

  withTimeout(promise) {
    return Promise.race([promise, new Promise((done) =>
      setTimeout(() => done(new Error("the browser's storage did not answer")), kSaveTimeoutMs))]);
  },

  // An error as a person reads it: its name when that says more than "Error", and its message.
  describe(error) {
    if (!error) return "no reason given";
    const name = error.name && error.name !== "Error" ? error.name : "";
    const message = error.message || (typeof error === "string" ? error : "");
    return name && message ? `${name}: ${message}` : name || message || String(error);
  },

  storageProblem(error, atStart) {
    const what = this.describe(error);
    this.storage = what;
    document.getElementById("storage").textContent = atStart
      ? `Files are not kept: the browser refuses this page its storage (${what}). Saving a file will fail.`
      : `A file could not be kept in the browser's storage (${what}).`;
  },

  // One tab of the page at a time keeps the drive: the first to open it, until it closes. Resolves
  // to true when this tab has it, false when another has it (this tab then waits for it, and
  // driveFreed is set and whenDriveFreed runs once it comes), null when the browser cannot tell
  // (every tab keeps files then). The page claims it as it loads (driveClaim), so that the program
  // finds it decided. (A reload of the owning tab hands the drive on as the old page goes: the new
  // one waits a moment for it before it counts as another tab.)
  driveClaim: null,
  driveFreed: false,
  whenDriveFreed: null,
  claimDrive() {
    const taken = async () => {
      this.driveFreed = true;
      if (this.whenDriveFreed) await this.whenDriveFreed();
    };
    if (!navigator.locks || !navigator.locks.request) return Promise.resolve(null);
    return new Promise((resolve) => {
      let decided = false;
      const decide = (owner) => {
        if (!decided) resolve(owner);
        decided = true;
      };
      // Held while the tab lives, and let go as the page goes (see leave), so that the page that
      // follows it in the tab, a reload say, has the drive without waiting for this one to be gone.
      const hold = () => new Promise((release) => { this.releaseDrive = release; });
      navigator.locks.request(kDriveLock, { ifAvailable: true }, (lock) => {
        if (lock) {
          decide(true);
          return hold();
        }
        setTimeout(() => decide(false), kDriveWaitMs);
        navigator.locks.request(kDriveLock, async () => {
          if (decided) await taken();
          decide(true);
          return hold();
        }).catch(() => decide(null));
      }).catch(() => decide(null));
    });
  },

  releaseDrive: null,
  saving: 0,       // saves of the drive under way
  leaving: false,

  // The page is going (and not into the browser's cache of pages, from which it would come back
  // as the owner): the drive is let go once no save is under way, which the next page then reads.
  leave(e) {
    if (e.persisted) return;
    this.leaving = true;
    this.letDriveGo();
  },

  // (Once it is let go, this page saves nothing more: the next page may have read the drive.)
  letDriveGo() {
    if (!this.leaving || this.saving || !this.releaseDrive) return;
    this.driveGone = true;
    this.releaseDrive();
    this.releaseDrive = null;
  },
  driveGone: false,

  // Every entry of the drive's store and its key, in one reading: { db, store, keys, values }.
  readStore(db, storeName) {
    return new Promise((resolve, reject) => {
      let answered = false;
      const answer = (error, read) => {
        if (!answered) error ? reject(error) : resolve(read);
        answered = true;
      };
      try {
        const transaction = db.transaction([storeName], "readonly");
        const store = transaction.objectStore(storeName);
        const keys = store.getAllKeys(), values = store.getAll();
        transaction.onerror = (e) => {
          answer(transaction.error || new Error("IndexedDB read failed"));
          e.preventDefault();
        };
        transaction.onabort = () => answer(transaction.error || new Error("IndexedDB read failed"));
        transaction.oncomplete = () => answer(null, { db, store: storeName, keys: keys.result, values: values.result });
      } catch (e) {
        answer(e);
      }
    });
  },

  // The drive's store read while the page loads, once this tab has the drive (no other tab then
  // writes it), from the store opened early; taken once, by the drive's first reading. Resolves to
  // null when there is none.
  storeRead: null,
  readStoreEarly() {
    const early = window.suiteEarly && window.suiteEarly.store;
    if (!early || !this.driveClaim) return;
    this.storeRead = Promise.all([this.driveClaim, early]).then(([owner, db]) =>
      owner !== false && db && db.objectStoreNames.contains(kDriveStore) ? this.readStore(db, kDriveStore) : null)
      .catch(() => null);
  },
  takeStoreRead() {
    const read = this.storeRead || Promise.resolve(null);
    this.storeRead = null;
    return read;
  },

  driveElsewhere() {
    document.getElementById("storage").textContent =
      "Another tab of this page has the files: this tab reads them as they were when it opened and cannot " +
      "save. Close the other tab, and this one keeps files again.";
  },

  driveTaken() {
    document.getElementById("storage").textContent = "The other tab has closed: this tab keeps the files now.";
  },

  // ---------------------------------------------------------------- Keyboard

  // Keys without text and the page's own keys; letters, digits and signs come as text through the
  // input box, composed by the keyboard layout (AltGr and dead keys included). A chord with Ctrl,
  // Alt or Meta is the browser's, but for the page's own.
  keyDown(e) {
    if (this.failed) return;
    this.startAudio();
    if (this.started) {
      e.preventDefault();
      return this.started();
    }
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
      if ((e.key === "c" || e.key === "C") && e.shiftKey) {
        e.preventDefault();
        if (!e.repeat) this.copyScreen();
        return;
      }
    }
    if ((e.ctrlKey || e.altKey || e.metaKey) && !altGr) return;
    if (e.key === "Tab" && e.shiftKey) {
      e.preventDefault();
      return this.push(kExtended + 15);
    }
    const code = kNamedKeys[e.key];
    if (code !== undefined) {
      e.preventDefault();
      this.push(code);
    }
  },

  // The input box holds one character, selected, which what is typed replaces: a box with a range
  // selected has no caret, whose blink would have the browser draw the page twice a second while a
  // program waits; and a touch keyboard's Backspace, which deletes it, still comes as an input.
  armBox(box) {
    box.value = kBoxText;
    box.setSelectionRange(0, kBoxText.length);
  },

  input(e) {
    const box = e.target;
    if (e.isComposing) return;
    const text = box.value;
    this.armBox(box);
    if (this.failed) return;
    if (e.inputType === "deleteContentBackward" || e.inputType === "deleteContentForward") {
      if (this.started) return this.started();
      return this.push(e.inputType === "deleteContentBackward" ? 8 : kExtended + 83);
    }
    if (this.started && text) return this.started();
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
      } else if (c === 10) {
        this.push(13);  // a touch keyboard's Enter
      } else if (c >= 0x20 && c !== 0x7f) {
        this.push(c);
      }
    }
  },

  toggleFullscreen() {
    const screen = document.getElementById("screen");
    if (document.fullscreenElement) document.exitFullscreen();
    else if (screen.requestFullscreen) screen.requestFullscreen().catch(() => {});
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
  // The frame on view, as RGB bytes (for the page's tests).
  frameRgb() {
    const at = Module._web_frame_rgb(), size = Module._web_frame_size();
    const width = size >> 16, height = size & 0xffff;
    return { width, height, rgb: HEAPU8.slice(at, at + width * height * 3) };
  },

  copyScreen() {
    const text = this.screenText().replace(/\n+$/, "");
    if (navigator.clipboard) navigator.clipboard.writeText(text).catch(() => {});
  },

  // A tap or click on a row of the launcher's list chooses that program and starts it.
  tapLauncher(e) {
    if (!this.running || document.title !== "Suite") return;
    const rect = this.canvas.getBoundingClientRect();
    const rows = this.screenText().split("\n");
    const row = Math.floor((e.clientY - rect.top) / rect.height * 25);
    const entry = /^\s*║\s+(?:►\s+)?([a-z][a-z0-9-]*)\s{2,}/;
    if (!entry.test(rows[row] || "")) return;
    const index = rows.slice(0, row).filter((r) => entry.test(r)).length;
    this.push(kExtended + 71);
    for (let i = 0; i < index; ++i) this.push(kExtended + 80);
    this.push(13);
  },

  // ---------------------------------------------------------------- The page

  start() {
    this.canvas = document.getElementById("canvas");
    // An opaque canvas: the browser composites it without blending.
    this.context = this.canvas.getContext("2d", { alpha: false });
    this.cursorBox = document.getElementById("cursor");
    const box = document.getElementById("keys");
    box.addEventListener("keydown", (e) => this.keyDown(e));
    box.addEventListener("input", (e) => this.input(e));
    box.addEventListener("compositionend", () => this.input({ target: box, inputType: "insertText" }));
    box.addEventListener("focus", () => this.armBox(box));
    this.armBox(box);
    const focus = () => box.focus({ preventScroll: true });
    // A tap on the picture brings up a touch screen's keyboard (the input box takes the focus).
    document.getElementById("picture").addEventListener("pointerdown", (e) => {
      this.startAudio();
      if (this.started) this.started();
      e.preventDefault();
      focus();
      this.tapLauncher(e);
    });
    // Keys go to the program after any click that is not in a text field.
    const isField = (t) => t !== box && t.closest && t.closest("input, textarea, select, [contenteditable]");
    // (A click that selected text, in the printer panel say, keeps it selected until a key.)
    const selectedText = () => {
      const selection = window.getSelection();  // the input box's own selection is no text selected
      return selection.rangeCount > 0 && !selection.isCollapsed && selection.anchorNode !== box.parentNode &&
             String(selection) !== "";
    };
    document.addEventListener("click", (e) => { if (!isField(e.target) && !selectedText()) focus(); });
    document.addEventListener("keydown", (e) => {
      if (e.target === box || isField(e.target)) return;
      focus();
      this.keyDown(e);
    });
    const row = document.getElementById("keyrow");
    for (const [label, code, name] of kKeyRow) {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = label;
      button.setAttribute("aria-label", name || label);
      button.addEventListener("pointerdown", (e) => e.preventDefault());  // the input box keeps the focus
      button.addEventListener("click", () => {
        this.startAudio();
        if (this.started) return this.started();
        if (!this.failed) this.push(code);
      });
      row.appendChild(button);
    }
    document.getElementById("download").addEventListener("click", () => this.downloadPrintout());
    try {
      const kept = sessionStorage.getItem(kPrintoutKey);
      if (kept) {
        document.getElementById("printout").textContent = kept;
        document.getElementById("download").disabled = false;
      }
    } catch (e) {
      // Nothing kept.
    }
    window.addEventListener("resize", () => this.layout());
    // A line about storage that comes or goes changes the room left for the picture.
    if (window.ResizeObserver) new ResizeObserver(() => this.layout()).observe(document.getElementById("below"));
    document.addEventListener("fullscreenchange", () => this.layout());
    window.addEventListener("hashchange", () => location.reload());
    window.addEventListener("pagehide", (e) => this.leave(e));
    if (this.hasIndexedDB()) this.driveClaim = this.claimDrive();
    this.readStoreEarly();
    this.layout();
    focus();
    if ("serviceWorker" in navigator && /^https?:$/.test(location.protocol))
      navigator.serviceWorker.register("sw.js").catch(() => {});
  },

  // The page cannot run from a file:// address (the browser refuses to fetch the module there),
  // nor without WebAssembly, nor without its module; it says so instead of staying blank.
  refuse(why) {
    this.failed = true;
    const line = document.getElementById("problem");
    line.textContent = why;
    line.hidden = false;
  },

  // What stopped the module, in a sentence and what to do.
  aborted(what) {
    const text = String(what && what.message || what || "");
    const damaged = typeof WebAssembly === "object" &&
                    (what instanceof WebAssembly.CompileError || what instanceof WebAssembly.LinkError);
    if (!damaged && /fetch|failed to load|404|NetworkError/i.test(text))
      this.refuse("The suite could not be loaded: its program file (suite.wasm) did not come from the server. " +
                  "Check the connection and that the page's folder is served whole, then reload the page.");
    else if (damaged || /CompileError|magic|LinkError|validate|section/i.test(text))
      this.refuse("The suite could not be started: its program file (suite.wasm) is damaged or from another " +
                  "build. Serve the page's folder as the build made it, then reload the page.");
    else
      this.refuse("The suite stopped because of an internal error (" + text.replace(/\. Build with.*$/, "") +
                  "). Reload the page to start again.");
  },
};

var Module = {
  canvas: null,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onAbort: (what) => SuitePage.aborted(what),
  // The program file compiled while the page loaded (index.html began it), instantiated here.
  instantiateWasm(imports, receive) {
    window.suiteEarly.module
      .then((module) => WebAssembly.instantiate(module, imports))
      .then((instance) => receive(instance), (e) => SuitePage.aborted(e));
    return {};
  },
};
if (!window.suiteEarly || !window.suiteEarly.module) delete Module.instantiateWasm;

SuitePage.start();
if (location.protocol === "file:") {
  SuitePage.refuse("This page must be served by a web server (the browser refuses to load its module from a " +
                   "file:// address). For example: cd build-web/page && python3 -m http.server, then open " +
                   "http://localhost:8000/");
} else if (typeof WebAssembly !== "object") {
  SuitePage.refuse("This browser cannot run WebAssembly, which the suite needs.");
}
