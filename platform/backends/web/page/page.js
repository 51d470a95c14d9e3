// The page's side of the web backend (web.cpp, web_runs.cpp): the canvas and its text cursor, the
// keyboard mapped to the console's keys as the window maps them, the row of keys for touch screens,
// the bar of the page's own functions, the speaker through WebAudio, the printer panel, the drive's
// owner among the page's tabs, recordings (the keys of a run as a script, a video of the picture
// and its sound), their replay from a file or a link, the screen's text for screen readers and the
// page's lines about storage. Loaded before suite.js, once the page has painted (index.html).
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
const kSoundKey = "suite-sound";  // "off" when the person turned the sound off
const kBoxText = " ";         // what the input box holds between keys (see armBox)
const kNoticeMs = 8000;       // how long a notice stands in the status line
// The page's own keys in the program's key queue (web_runs.cpp): kCommand plus their number.
const kCommand = 0x800000;
const kBreak = 1, kRecordKeys = 2;
// A recording, opened or in a link, is at most as large as the headless machine takes a script.
const kMaxScriptBytes = 16 * 1024 * 1024;
// A link's recording: the script compressed (deflate) in base64url after this, in the fragment,
// which the browser never sends to a server.
const kLinkPrefix = "#run=";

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

// The row of keys for a touch screen gives, by the browser's name of the key its button names
// (index.html), these too.
const kRowKeys = { ...kNamedKeys, " ": 32, F5: kExtended + 63 };

// The page's own chords with Ctrl, and what each does (SuitePage.act, the bar's controls).
const kPageChords = { F5: "picture", F6: "keys", F7: "video", F8: "sound", F9: "link", O: "open", "Shift+C": "copy" };

// The programs that play sound: opened by the page's address, each waits for a key or a tap
// first, since a browser lets a page sound only after one.
const kSoundPrograms = ["keypiano", "toneplayer", "rainsong", "anthem", "melody", "hangman"];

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
  programName: "suite",   // the run on view ("suite": the launcher's list)
  programTitle: "Suite",
  recordingKeys: false,
  recordingNext: false,
  soundOn: true,
  offered: [],            // every recording offered as a file: { name, file, text }
  lastLink: "",
  // The held clock, for the page's tests: the program's time jumps as on the headless machine, up
  // to holdUntil, where it stands (heldAt) until the hold is moved on.
  heldClock: Boolean(window.suiteHeldClock),
  heldWallClock: window.suiteHeldWallClock === undefined ? NaN : Number(window.suiteHeldWallClock),
  holdUntil: 0,
  heldAt: -1,

  // ---------------------------------------------------------------- Waiting and keys

  // A key wakes a sleep that waits for one; the page's own keys wake any (see interrupt).
  sleep(ms, wakeOnKey, onFrame) {
    return new Promise((resolve) => {
      if (wakeOnKey && this.keys.length) return resolve();
      let timer = 0, frame = 0, done = false;
      const finish = () => {
        if (done) return;
        done = true;
        if (timer) clearTimeout(timer);
        if (frame) cancelAnimationFrame(frame);
        this.wake = this.interrupt = null;
        resolve();
      };
      this.wake = wakeOnKey ? finish : null;
      this.interrupt = finish;
      if (onFrame) frame = requestAnimationFrame(finish);
      if (ms < 2e9) timer = setTimeout(finish, ms);
    });
  },
  interrupt: null,

  hold(seconds) {
    this.holdUntil = seconds;
    if (this.wake) this.wake();
  },

  takeKey() { return this.keys.length ? this.keys.shift() : -1; },

  push(code) {
    this.keys.push(code);
    if (this.wake) this.wake();
  },

  // One of the page's own keys for the program's run (Ctrl+Break, Ctrl+F6): it comes in the key
  // queue, in its place among the keys, and wakes the program whatever it waits for.
  command(number) {
    if (this.failed || !this.running) return;
    if (this.started) this.started();
    this.keys.push(kCommand + number);
    if (this.interrupt) this.interrupt();
  },

  startName() { return location.hash.startsWith(kLinkPrefix) ? "" : decodeURIComponent(location.hash.replace(/^#/, "")); },
  ready() { this.running = true; },

  // The run on view, by its name, the window's title for it, and whether its keys are recorded to a
  // file (1) or the next program's will be (2). The title says how to leave a program, as the
  // window's does; on a touch screen by the bar's control.
  program(name, title, recording) {
    this.programName = name;
    this.programTitle = title;
    this.recordingKeys = recording === 1;
    this.recordingNext = recording === 2;
    this.showBack();
    document.getElementById("record-keys").setAttribute("aria-pressed", String(recording !== 0));
    this.showTitle();
  },
  // Back to the list: from a program, or from a replay's list to the visitor's own.
  showBack() {
    document.getElementById("back").disabled = this.programName === "suite" && this.replayProgram !== "suite";
  },
  replayProgram: "",
  showTitle() {
    let title = this.programTitle;
    if (this.programName !== "suite") title += this.touch() ? " — ◂ List: back to the list" : " — Ctrl+Break: back to the list";
    if (this.recordingKeys) title += " — recording the keys";
    if (this.recordingNext) title += " — the next program is recorded";
    if (this.video) title += " — recording a video";
    document.title = title;
  },
  touch() { return window.matchMedia && matchMedia("(pointer: coarse)").matches; },

  // A program that plays sound, opened by the address, starts with a key or a tap, so that the
  // browser lets its first note sound. Any other starts at once, and so does one after a key or a
  // tap of this visit.
  awaitStart(name) {
    if (!kSoundPrograms.includes(name) || this.audioWanted) return Promise.resolve();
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
  // blink.js), shown for a quarter of a second from `blinkFrom` (ms of performance.now()) and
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

  // The blink runs in a worker of its own (blink.js) where the browser lets a worker draw the
  // cursor's canvas, so that no blink wakes the page's own thread; on the page otherwise. Started
  // with the first cursor, not while the page loads.
  startBlinker(canvas) {
    if (window.Worker && canvas.transferControlToOffscreen) {
      try {
        const worker = new Worker("blink.js");
        const offscreen = canvas.transferControlToOffscreen();
        worker.postMessage({ canvas: offscreen, blinkMs: kBlinkMs }, [offscreen]);
        this.tellBlinker = (look) => worker.postMessage({ look });
        return;
      } catch (e) {
        // Blinked on the page.
      }
    }
    let told = null;
    this.tellBlinker = (look) => { told = look; };
    const script = document.createElement("script");
    script.src = "blink.js";
    script.onload = () => {
      this.tellBlinker = cursorBlinker(canvas, kBlinkMs);
      this.tellBlinker(told);
    };
    document.head.appendChild(script);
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

  // Browsers let a page make sound only after a key or a click. The audio starts after the frame
  // that follows the key, off the key's path, so that its start (tens of milliseconds, the first
  // time) never holds back the key's echo; tones that come meanwhile wait for it (wantAudio).
  startAudio(now = false) {
    if (!this.audio && !now) {
      if (!this.audioWanted) {
        this.audioWanted = true;
        requestAnimationFrame(() => setTimeout(() => this.startAudio(true), 0));
      }
      return;
    }
    if (!this.audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      this.audioWanted = true;
      this.audio = new Context();
      this.audioStartedAt = performance.now();
      // Every tone goes through one gain: the sound's on and off, and the video's sound beside the
      // speakers.
      this.output = this.audio.createGain();
      this.output.gain.value = this.soundOn ? 1 : 0;
      this.output.connect(this.audio.destination);
      this.audio.addEventListener("statechange", () => this.playWaiting());
    }
    if (this.audio.state === "suspended") this.audio.resume().catch(() => {});
    this.playWaiting();
  },
  audioWanted: false,
  output: null,
  waitingTones: [],       // tones that came while the audio started
  playing: new Set(),     // the speaker's oscillators not yet ended

  tone(start, now, speakerHz, soundSeconds, seconds, hz) {
    const a = this.audio, entry = { t: now, hz: hz, seconds: seconds, heard: false };
    this.tones.push(entry);
    if ((!a || a.state !== "running") && this.audioWanted) {
      this.waitingTones.push({ entry, start, now, speakerHz, soundSeconds, seconds, at: performance.now() });
      return;
    }
    this.schedule(entry, start, now, speakerHz, soundSeconds, seconds);
  },

  // The tones that waited for the audio, each as far as its time is left.
  playWaiting() {
    if (!this.audio || this.audio.state !== "running") return;
    const waiting = this.waitingTones;
    this.waitingTones = [];
    for (const w of waiting) {
      const now = w.now + (performance.now() - w.at) / 1000;
      if (w.start + w.seconds <= now) continue;
      const late = Math.max(0, now - w.start);
      this.schedule(w.entry, w.start + late, now, w.speakerHz, Math.max(0, w.soundSeconds - late), w.seconds - late);
    }
  },

  schedule(entry, start, now, speakerHz, soundSeconds, seconds) {
    const a = this.audio;
    const gap = start - this.lastEndClock;
    this.lastEndClock = start + seconds;
    if (!a || a.state !== "running") return;
    entry.heard = true;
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
    wave.connect(gain).connect(this.output);
    wave.start(at);
    wave.stop(at + soundSeconds + 0.01);
    this.playing.add(wave);
    wave.onended = () => this.playing.delete(wave);
  },

  // A program ended or started again from outside: what it had scheduled stops now.
  silence() {
    for (const wave of this.playing) {
      try {
        wave.stop();
      } catch (e) {
        // Not started yet, or ended.
      }
    }
    this.playing.clear();
    this.waitingTones = [];
    this.lastEndAudio = 0;
  },

  toggleSound() {
    this.soundOn = !this.soundOn;
    if (this.output) this.output.gain.value = this.soundOn ? 1 : 0;
    document.getElementById("sound").setAttribute("aria-pressed", String(this.soundOn));
    try {
      localStorage.setItem(kSoundKey, this.soundOn ? "on" : "off");
    } catch (e) {
      // Kept for this visit only.
    }
    this.notice(this.soundOn ? "Sound on." : "Sound off (Ctrl+F8 or Sound: on again).");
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
    document.getElementById("printer").open = true;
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
    this.download(new Blob([document.getElementById("printout").textContent], { type: "text/plain;charset=utf-8" }),
                  "printer.txt");
  },

  // A file offered to the person: the browser's download of it.
  download(blob, name) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  },

  // NAME-yyyymmdd-hhmmss.EXTENSION, for the files the page offers.
  stampedName(extension) {
    const d = new Date(), two = (n) => String(n).padStart(2, "0");
    return `${this.programName}-${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-` +
           `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}.${extension}`;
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
    const altGr = e.getModifierState && e.getModifierState("AltGraph");
    // Ctrl+Break, which a keyboard may send as Ctrl+Pause: back to the list, as in the window.
    if (e.ctrlKey && (e.code === "Pause" || e.key === "Pause" || e.key === "Cancel")) {
      e.preventDefault();
      if (!e.repeat) this.command(kBreak);
      return;
    }
    if (this.started) {
      e.preventDefault();
      return this.started();
    }
    if (e.isComposing) return;
    if (e.key === "Enter" && e.altKey) {
      e.preventDefault();
      if (!e.repeat) this.act("fullscreen");
      return;
    }
    // The page's own chords (the bar's tooltips name them); Ctrl+V pastes as the browser does.
    if (e.ctrlKey && !e.altKey && !altGr) {
      const chord = (e.shiftKey ? "Shift+" : "") + (e.key.length === 1 ? e.key.toUpperCase() : e.key);
      if (kPageChords[chord]) {
        e.preventDefault();
        if (!e.repeat) this.act(kPageChords[chord]);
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
    const name = this.stampedName("png");
    this.canvas.toBlob((blob) => {
      if (!blob) return this.notice("The picture could not be saved.");
      this.download(blob, name);
      this.notice(`The picture is saved as ${name} (in your downloads).`);
    }, "image/png");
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
    if (!this.running || this.programName !== "suite") return;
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

  // ---------------------------------------------------------------- The page's functions

  // What a control of the bar, or its chord, does.
  act(what) {
    if (this.failed && what !== "fullscreen") return;
    const actions = {
      back: () => this.command(kBreak),
      fullscreen: () => this.toggleFullscreen(),
      sound: () => this.toggleSound(),
      picture: () => this.savePicture(),
      keys: () => this.command(kRecordKeys),
      video: () => this.toggleVideo(),
      open: () => document.getElementById("open-file").click(),
      link: () => this.copyLink(),
      copy: () => this.copyScreen(),
      paste: () => this.pasteClipboard(),
    };
    actions[what]();
  },

  // A line in the status line under the picture, for a few seconds (`stays`: until the next).
  notice(text, stays = false) {
    const line = document.getElementById("status");
    line.textContent = text;
    clearTimeout(this.noticeTimer);
    this.noticeTimer = stays ? 0 : setTimeout(() => { line.textContent = ""; }, kNoticeMs);
    this.notices.push(text);
  },
  noticeTimer: 0,
  notices: [],             // every notice, for the page's tests

  pasteClipboard() {
    if (!navigator.clipboard || !navigator.clipboard.readText)
      return this.notice("This browser gives the page no clipboard: paste with Ctrl+V.");
    navigator.clipboard.readText().then((text) => {
      const box = document.getElementById("keys");
      box.value = text;
      this.input({ target: box, inputType: "insertFromPaste" });
    }, () => this.notice("The browser did not let the page read the clipboard: paste with Ctrl+V."));
  },

  // ---------------------------------------------------------------- Recordings

  // The keys of a run, as the headless machine's script (web_runs.cpp wrote it).
  offerScript(name, text) {
    const file = this.stampedName("script");
    this.offered.push({ name, file, text });
    this.download(new Blob([text], { type: "text/plain;charset=utf-8" }), file);
    this.notice(`The keys of this run of ${name} are saved as ${file} (in your downloads): open it here to replay ` +
                `it, or run it with suite ${name} --headless --script ${file}.`);
  },

  // A video of the picture (the text cursor in it, as the page shows it) and of the page's sound,
  // recorded by the browser as WebM, and offered as a file when it stops.
  toggleVideo() {
    if (this.video) return this.video.stop();
    const kinds = ["video/webm;codecs=vp9,opus", "video/webm;codecs=vp8,opus", "video/webm", "video/mp4"];
    const kind = window.MediaRecorder && kinds.find((k) => MediaRecorder.isTypeSupported(k));
    const frame = document.createElement("canvas");
    if (!kind || !frame.captureStream) return this.notice("This browser cannot record a video of the page.");
    this.startAudio(true);
    frame.width = this.canvas.width;
    frame.height = this.canvas.height;
    const g = frame.getContext("2d", { alpha: false });
    const stream = frame.captureStream(60);
    let sound = null;
    if (this.audio && this.output) {
      sound = this.audio.createMediaStreamDestination();
      this.output.connect(sound);
      for (const track of sound.stream.getAudioTracks()) stream.addTrack(track);
    }
    const recorder = new MediaRecorder(stream, { mimeType: kind });
    const pieces = [], name = this.stampedName(kind.includes("mp4") ? "mp4" : "webm");
    let drawing = 0;
    const draw = () => {
      g.drawImage(this.canvas, 0, 0, frame.width, frame.height);
      const look = this.cursorTold && this.cursorTold.split(" ");
      if (look && look[0]) {
        const into = (performance.timeOrigin + performance.now() - Number(look[1])) % (2 * kBlinkMs);
        const place = this.cursorPlace.split(",").map(Number);
        if (Number.isNaN(Number(look[1])) || into < kBlinkMs) {
          g.fillStyle = look[0];
          g.fillRect(place[0] * frame.width, place[1] * frame.height, place[2] * frame.width, place[3] * frame.height);
        }
      }
      drawing = requestAnimationFrame(draw);
    };
    draw();
    recorder.ondataavailable = (e) => { if (e.data.size) pieces.push(e.data); };
    recorder.onstop = () => {
      cancelAnimationFrame(drawing);
      if (sound) this.output.disconnect(sound);
      for (const track of stream.getTracks()) track.stop();
      this.video = null;
      document.getElementById("record-video").setAttribute("aria-pressed", "false");
      this.showTitle();
      this.download(new Blob(pieces, { type: recorder.mimeType || kind }), name);
      this.notice(`The video is saved as ${name} (in your downloads).`);
    };
    recorder.start(1000);
    this.video = recorder;
    document.getElementById("record-video").setAttribute("aria-pressed", "true");
    this.showTitle();
    this.notice("Recording a video of the picture and its sound (Ctrl+F7 or ● Video: stop and save).", true);
  },
  video: null,

  // A recording chosen or dropped on the page: its text, read by the headless machine's reader
  // in web_runs.cpp, replays on the program its first line names (else the one on view).
  async openFile(file) {
    if (!file) return;
    if (file.size > kMaxScriptBytes) return this.refused(file.name, "it is larger than 16 MiB");
    let text;
    try {
      text = await file.text();
    } catch (e) {
      return this.refused(file.name, this.describe(e));
    }
    this.openRecording(text, file.name);
  },

  openRecording(text, from) {
    if (!this.running) return this.refused(from, "the page is not ready yet");
    this.startAudio();
    const put = (t) => {
      const size = lengthBytesUTF8(t) + 1, at = Module._malloc(size);
      stringToUTF8(t, at, size);
      return at;
    };
    const textAt = put(text), fromAt = put(from);
    const why = UTF8ToString(Module._web_open_recording(textAt, fromAt));
    Module._free(textAt);
    Module._free(fromAt);
    if (why) return this.refused(from, why);
    if (this.started) this.started();
    if (this.interrupt) this.interrupt();
  },

  refused(from, why) {
    this.notice(`The recording ${from} is not replayed: ${why}.`);
  },

  // A replay's run begins (on) or ends: while it lasts a line of its own says where its files are.
  replaying(on, program, from) {
    document.getElementById("replay").textContent = on ? `Replay of ${program} from ${from}, on a drive of its own ` +
      "that holds the sample files only and is kept nowhere: your own files are not touched." : "";
    if (!on) this.notice(`The replay's run of ${program} has ended: back to your own files.`);
    this.replayProgram = on ? program : "";
    this.showBack();
    this.replays.push({ on: Boolean(on), program, from });
  },
  replays: [],             // every replay's start and end, for the page's tests

  // The replay's drive, made afresh: every sample file, and nothing else.
  replayDrive(folder) {
    const clear = (path) => {
      for (const name of FS.readdir(path)) {
        if (name === "." || name === "..") continue;
        const inside = path + "/" + name;
        if (FS.isDir(FS.stat(inside).mode)) {
          clear(inside);
          FS.rmdir(inside);
        } else {
          FS.unlink(inside);
        }
      }
    };
    if (FS.analyzePath(folder).exists) clear(folder);
    else FS.mkdir(folder);
    for (const program of FS.readdir("/samples")) {
      if (program === "." || program === "..") continue;
      for (const name of FS.readdir("/samples/" + program))
        if (name !== "." && name !== "..") FS.writeFile(folder + "/" + name, FS.readFile("/samples/" + program + "/" + name));
    }
  },

  // A link that replays the run on view (or the last one): its script compressed into the address's
  // fragment, which no request ever carries to a server.
  async copyLink() {
    if (!this.running) return;
    const script = UTF8ToString(Module._web_run_script());
    if (!script) return this.notice("No program has run yet: there is no run to link to.");
    if (!window.CompressionStream) return this.notice("This browser cannot make a link of a run.");
    const packed = await new Response(new Blob([script]).stream().pipeThrough(new CompressionStream("deflate-raw")))
      .arrayBuffer();
    let text = "";
    const bytes = new Uint8Array(packed);
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    const link = location.href.replace(/#.*$/, "") + kLinkPrefix +
                 btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
    const name = /^# (\S+),/.exec(script);
    const what = `a link that replays this run${name ? " of " + name[1].replace(/,$/, "") : ""}`;
    try {
      await navigator.clipboard.writeText(link);
      this.lastLink = link;
      this.notice(`Copied ${what}: it holds the program, its clock and its keys, and nothing else.`);
    } catch (e) {
      this.lastLink = link;
      // The browser keeps the clipboard from the page: the link stands in a field to copy by hand.
      this.notice(`Here is ${what} (the browser did not let the page copy it):`);
      let box = document.getElementById("linkbox");
      if (!box) {
        box = document.createElement("input");
        box.id = "linkbox";
        box.readOnly = true;
        box.setAttribute("aria-label", "The link to this run");
        document.getElementById("status").after(box);
      }
      box.value = link;
      box.select();
    }
  },

  // The recording that the page's address holds (#run=...), as text, or null when it holds none or
  // it cannot be read (the page then says why). Its size is checked as it is unpacked, before the
  // reader sees it.
  async linkScript() {
    if (!location.hash.startsWith(kLinkPrefix)) return null;
    const refusal = (why) => Object.assign(new Error(why), { said: true });
    try {
      if (!window.DecompressionStream) throw refusal("this browser cannot unpack it");
      const base64 = location.hash.slice(kLinkPrefix.length).replace(/-/g, "+").replace(/_/g, "/");
      const packed = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream("deflate-raw")).getReader();
      const pieces = [];
      for (let size = 0; ;) {
        const { done, value } = await reader.read();
        if (done) break;
        size += value.length;
        if (size > kMaxScriptBytes) {
          reader.cancel().catch(() => {});
          throw refusal("its recording is larger than 16 MiB");
        }
        pieces.push(value);
      }
      return new TextDecoder().decode(await new Blob(pieces).arrayBuffer());
    } catch (e) {
      // The browser's own errors (no base64, no deflate) come from a link that is not whole.
      this.refused("in this link", e.said ? e.message : "it is damaged or cut short");
      return null;
    }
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
    // The buttons keep the input box's focus (a touch keyboard stays up).
    const keepFocus = (button) => button.addEventListener("pointerdown", (e) => e.preventDefault());
    for (const button of document.querySelectorAll("#keyrow button")) {
      keepFocus(button);
      button.addEventListener("click", () => {
        this.startAudio();
        if (this.started) return this.started();
        if (!this.failed) this.push(kRowKeys[button.dataset.key]);
      });
    }
    for (const button of document.querySelectorAll("#controls button")) {
      keepFocus(button);
      button.addEventListener("click", () => {
        this.startAudio();
        this.act(button.dataset.do);
      });
      // On a touch screen the tooltips name taps: the control's name alone.
      if (this.touch()) button.title = button.title.replace(/ \([^)]*\)$/, "");
    }
    const chooser = document.getElementById("open-file");
    chooser.addEventListener("change", () => {
      this.openFile(chooser.files[0]);
      chooser.value = "";
    });
    // A recording dropped anywhere on the page replays as one chosen.
    const dropNote = document.getElementById("drop");
    const carriesFiles = (e) => e.dataTransfer && [...e.dataTransfer.types].includes("Files");
    document.addEventListener("dragover", (e) => {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      dropNote.hidden = false;
    });
    document.addEventListener("dragleave", (e) => { if (!e.relatedTarget) dropNote.hidden = true; });
    document.addEventListener("drop", (e) => {
      dropNote.hidden = true;
      if (!carriesFiles(e)) return;
      e.preventDefault();
      this.openFile(e.dataTransfer.files[0]);
    });
    try {
      this.soundOn = localStorage.getItem(kSoundKey) !== "off";
    } catch (e) {
      // On, as a visit starts.
    }
    document.getElementById("sound").setAttribute("aria-pressed", String(this.soundOn));
    document.getElementById("download").addEventListener("click", () => this.downloadPrintout());
    try {
      const kept = sessionStorage.getItem(kPrintoutKey);
      if (kept) {
        document.getElementById("printout").textContent = kept;
        document.getElementById("download").disabled = false;
        document.getElementById("printer").open = true;
      }
    } catch (e) {
      // Nothing kept.
    }
    window.addEventListener("resize", () => this.layout());
    // A line about storage that comes or goes, or the printer panel opened beside the picture,
    // changes the room left for the picture.
    if (window.ResizeObserver) new ResizeObserver(() => this.layout()).observe(document.getElementById("below"));
    document.getElementById("printer").addEventListener("toggle", () => this.layout());
    document.addEventListener("fullscreenchange", () => this.layout());
    window.addEventListener("hashchange", () => location.reload());
    window.addEventListener("pagehide", (e) => this.leave(e));
    // A link's replay opens no drive; the visitor's is claimed once its run has ended.
    if (this.hasIndexedDB() && !location.hash.startsWith(kLinkPrefix)) this.driveClaim = this.claimDrive();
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
