// The web backend: frames go to the page's canvas once per animation frame, keys come from the
// page's keyboard events (page.js maps them as the window does), tones go to WebAudio and the
// drive folder lives in IndexedDB. The page's side of every call below is in page.js (SuitePage).
#include "platform/backends/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/text/cp852.h"
#include "platform/machine.h"

namespace {

// How long a key poll that found nothing sleeps (about one display frame), waking on a key.
constexpr double kIdleSeconds = 0.016;
// A program that draws or polls without ever waiting still gives the browser a frame this often.
constexpr double kBusySeconds = 0.05;
// A sound wait returns this early, so that the next tone is scheduled before the last one ends.
constexpr double kEarlySeconds = 0.01;
// The text cursor blinks as the VGA's does: shown for a quarter of a second, hidden for as long.
// On the real clock the page blinks it on its own timer (the program sleeps until a key); on the
// held clock the program shows each phase of it as the held time reaches it.
constexpr double kBlinkSeconds = 0.25;

// The held clock runs as the headless machine's virtual clock does: a poll that finds no key lets
// this much time pass, and a whole new frame on view waits for the next refresh of that clock.
constexpr double kHeldPollSeconds = 0.01;
constexpr double kDisplayFrameSeconds = 1.0 / 60;
constexpr double kFrameSlack = 1e-6;
// How long a held program sleeps before it looks at the page's hold again (a key or a new hold
// wakes it sooner).
constexpr double kHeldNapSeconds = 0.1;

// What page.js puts in its key queue: a control byte, a typed character's code point, a pasted
// character's code point plus kPasted, an extended key's scan code plus kExtended, or one of the
// page's own keys plus kCommand (web_runs.cpp).
constexpr int kExtended = 0x200000;
constexpr int kPasted = 0x400000;
constexpr int kCommand = 0x800000;

// The results of SuitePage.saveFiles.
constexpr int kSaved = 0, kQuotaFull = 1, kElsewhere = 3;

}  // namespace

// clang-format off
EM_ASYNC_JS(void, jsSleep, (double ms, int wakeOnKey, int onFrame), {
    await SuitePage.sleep(ms, wakeOnKey, onFrame);
});
EM_JS(int, jsTakeKey, (), { return SuitePage.takeKey(); });
// The canvas's pixels stay in the module's memory: the page draws the changed rectangle from there.
EM_JS(void, jsPresent, (const uint32_t* rgba, int width, int height, int x, int y, int w, int h), {
    SuitePage.present(HEAPU8.buffer, rgba, width, height, x, y, w, h);
});
EM_JS(int, jsPictureWidth, (), { return SuitePage.pictureWidth; });
EM_JS(int, jsPictureHeight, (), { return SuitePage.pictureHeight; });
// `blinkFrom`: the page's time (ms) at which the blink's first shown phase began, or NaN when the
// cursor stays as it is told.
EM_JS(void, jsCursor, (int on, double left, double top, double width, double height, int rgb, double blinkFrom), {
    SuitePage.cursor(on, left, top, width, height, rgb, blinkFrom);
});
EM_JS(void, jsTone, (double start, double now, double speakerHz, double soundSeconds, double seconds, double hz), {
    SuitePage.tone(start, now, speakerHz, soundSeconds, seconds, hz);
});
EM_JS(void, jsPrinterLine, (const char* utf8, int jobStart), { SuitePage.printerLine(UTF8ToString(utf8), jobStart); });
// The drive: IndexedDB behind the folder, read once at the start; the sample files are copied in
// on the first visit. One tab at a time has the drive (SuitePage.claimDrive): another tab reads the
// files as they were when it opened and keeps none, so that no tab's save ever writes over a file
// that another tab kept. A refusal is said on the page, and every save then fails.
// 0 the drive is kept, 2 the browser refuses, 3 another tab has it.
EM_ASYNC_JS(int, jsMountDrive, (const char* folderName), {
    const folder = UTF8ToString(folderName);
    if (!FS.analyzePath(folder).exists) FS.mkdir(folder);
    // Each sample is copied once, when the drive lacks it: the marker lists those copied, so that a
    // sample a person deleted stays deleted, a sample added to the suite reaches an older drive, and
    // a file of the person's own is never written over.
    const copySamples = () => {
        const marker = folder + "/.samples-copied";
        const copied = new Set(FS.analyzePath(marker).exists ? FS.readFile(marker, { encoding: "utf8" }).split("\n") : []);
        let changed = false;
        for (const program of FS.readdir("/samples")) {
            if (program === "." || program === "..") continue;
            for (const name of FS.readdir("/samples/" + program)) {
                if (name === "." || name === ".." || copied.has(name)) continue;
                if (!FS.analyzePath(folder + "/" + name).exists)
                    FS.writeFile(folder + "/" + name, FS.readFile("/samples/" + program + "/" + name));
                copied.add(name);
                changed = true;
            }
        }
        if (changed) FS.writeFile(marker, [...copied].filter((n) => n).sort().join("\n"));
        return changed;
    };
    if (!SuitePage.hasIndexedDB()) {
        SuitePage.storageProblem(new Error("this browser gives the page no IndexedDB"), true);
        copySamples();
        return 2;
    }
    // A request's error reaches the save's callback (the file system's own handler loses it, and
    // the save would then never end).
    IDBFS.storeRemoteEntry = (store, path, entry, callback) => {
        let req;
        try {
            req = store.put(entry, path);
        } catch (e) {
            return callback(e);
        }
        req.onsuccess = () => callback(null);
        req.onerror = (e) => { callback(e.target.error || new Error("IndexedDB write failed")); e.preventDefault(); };
    };
    // The same for the database's opening: a request that fails would otherwise look opened, and
    // the drive would then fail later with an error that says nothing. The store the page opened
    // while it loaded is taken when it is the file system's own; otherwise it is closed (a new,
    // empty one is then given its layout) and opened again here.
    const openDB = IDBFS.getDB;
    let early = window.suiteEarly ? suiteEarly.store : null;
    IDBFS.getDB = (name, callback) => {
        if (early && name === folder) {
            const opened = early;
            early = null;
            return opened.then((db) => {
                if (db && !suiteEarly.storeClosed && db.version === IDBFS.DB_VERSION &&
                    db.objectStoreNames.contains(IDBFS.DB_STORE_NAME)) {
                    IDBFS.dbs[name] = db;
                    return callback(null, db);
                }
                if (db) db.close();
                IDBFS.getDB(name, callback);
            });
        }
        const factory = IDBFS.indexedDB;
        let request = null;
        IDBFS.indexedDB = () => ({ open: (...args) => (request = factory().open(...args)) });
        try {
            openDB(name, (error, db) => {
                if (error || db) return callback(error, db);
                callback((request && request.error) || new Error("IndexedDB did not open"));
            });
        } finally {
            IDBFS.indexedDB = factory;
        }
    };
    // Reading the drive from the store, every entry comes in one request (the file system's own
    // reading walks the entries one at a time, and then asks for each again): their times for the
    // comparison, and the entries, which the loading that follows takes from here. A save still
    // reads the times alone.
    let whole = null;  // path -> entry, while the drive is read
    const remoteSet = IDBFS.getRemoteSet, loadRemote = IDBFS.loadRemoteEntry;
    IDBFS.getRemoteSet = (mount, callback) => {
        if (!whole) return remoteSet(mount, callback);
        IDBFS.getDB(mount.mountpoint, (error, db) => {
            if (error) return callback(error);
            // The page's own reading, made as it loaded once it had the drive, when it read this store.
            const early = SuitePage.takeStoreRead();
            early.then((read) => read && read.db === db && read.store === IDBFS.DB_STORE_NAME ? read
                                                                                      : SuitePage.readStore(db, IDBFS.DB_STORE_NAME))
                .then((read) => {
                    const entries = {};
                    read.keys.forEach((key, i) => {
                        entries[key] = { timestamp: read.values[i].timestamp };
                        whole.set(key, read.values[i]);
                    });
                    callback(null, { type: "remote", db, entries });
                }, (e) => callback(e));
        });
    };
    IDBFS.loadRemoteEntry = (store, path, callback) => {
        if (!whole || !whole.has(path)) return loadRemote(store, path, callback);
        const entry = whole.get(path);
        whole.delete(path);
        callback(null, entry);
    };
    const readDrive = () => new Promise((done) => {
        whole = new Map();
        FS.syncfs(true, (error) => {
            whole = null;
            done(error);
        });
    });
    // The page claimed the drive as it loaded (SuitePage.claimDrive).
    let mounted = false;
    SuitePage.whenDriveFreed = async () => {
        // The tab that had the drive has closed: this one reads what it kept and keeps files now
        // (or, before its drive is read at all, reads it below as the owner).
        if (!mounted) return;
        const failed = await SuitePage.withTimeout(readDrive());
        if (failed) return SuitePage.storageProblem(failed, true);
        SuitePage.driveOwner = true;
        SuitePage.driveTaken();
    };
    const owner = await (SuitePage.driveClaim || SuitePage.claimDrive());
    let refused = null;
    try {
        FS.mount(IDBFS, {}, folder);
        refused = await SuitePage.withTimeout(readDrive());
    } catch (e) {
        refused = e;
    }
    mounted = true;
    const ours = owner !== false || SuitePage.driveFreed;
    if (refused) SuitePage.storageProblem(refused, true);
    else if (!ours) SuitePage.driveElsewhere();
    SuitePage.driveOwner = ours && !refused;
    if (copySamples() && SuitePage.driveOwner && !SuitePage.driveGone) {
        ++SuitePage.saving;
        const failed = await SuitePage.withTimeout(new Promise((done) => FS.syncfs(false, done)));
        --SuitePage.saving;
        SuitePage.letDriveGo();
        if (failed) SuitePage.storageProblem(failed, false);
    }
    return refused ? 2 : ours ? 0 : 3;
});
// 0 saved, 1 the storage quota is full, 2 refused or failed otherwise, 3 another tab has the drive.
EM_ASYNC_JS(int, jsSaveFiles, (), {
    if (!SuitePage.hasIndexedDB()) return 2;
    if (SuitePage.driveGone || (!SuitePage.driveOwner && !SuitePage.storage)) return 3;
    ++SuitePage.saving;
    const failed = await SuitePage.withTimeout(new Promise((done) => FS.syncfs(false, done)));
    --SuitePage.saving;
    SuitePage.letDriveGo();
    if (!failed) return ++SuitePage.saves, 0;
    SuitePage.storageProblem(failed, false);
    return failed.name === "QuotaExceededError" ? 1 : 2;
});
EM_ASYNC_JS(void, jsAwaitStart, (const char* name), { await SuitePage.awaitStart(UTF8ToString(name)); });
// The held clock: whether the page asked for it, the time the page lets it reach, and the time at
// which the program now stands held.
EM_JS(int, jsHeldClock, (), { return SuitePage.heldClock ? 1 : 0; });
EM_JS(double, jsHoldUntil, (), { return SuitePage.holdUntil; });
EM_JS(void, jsHeldAt, (double seconds), { SuitePage.heldAt = seconds; });
// The wall clock's time (local seconds since 1970) when a held program started, if the page set one.
EM_JS(double, jsHeldWallClock, (), { return SuitePage.heldWallClock; });
// clang-format on

namespace {

// The page's printer panel: each line whole, a heading before each job as a printer file has.
class PanelPrinter : public PrinterOutput {
public:
    void line(std::string_view cp852) override {
        jsPrinterLine(cp852::toUtf8(cp852).c_str(), jobStarted_ ? 0 : 1);
        jobStarted_ = true;
    }
    void finish() override { jobStarted_ = false; }

private:
    bool jobStarted_ = false;
};

}  // namespace

WebBackend::WebBackend() : start_(emscripten_get_now() / 1000), heldClock_(jsHeldClock() != 0) {}

double WebBackend::now() { return heldClock_ ? heldNow_ : realNow(); }

double WebBackend::realNow() { return emscripten_get_now() / 1000 - start_; }

std::shared_ptr<PrinterOutput> WebBackend::printer() { return std::make_shared<PanelPrinter>(); }

void WebBackend::awaitStart(const std::string& name) {
    present();
    jsAwaitStart(name.c_str());
    lastYield_ = realNow();
}

// ---------------------------------------------------------------- Waiting

void WebBackend::sleep(double seconds, bool wakeOnKey) {
    jsSleep(std::max(0.0, seconds) * 1000, wakeOnKey ? 1 : 0, dirty_ ? 1 : 0);
    lastYield_ = realNow();
    if (dirty_) present();
    showCursor();
}

// A replay's next step is due no later than the sleep's end, whatever the program waits for.
void WebBackend::waitUntil(double deadline, bool wakeOnKey) {
    for (;;) {
        pumpAt(true);
        if (wakeOnKey && machine_ && !machine_->keys.empty()) return;
        double t = now();
        if (t >= deadline) return;
        double until = std::min(deadline, replayDue());
        if (heldClock_) advanceHeldClock(until);
        else sleep(until - t, wakeOnKey);
    }
}

// The held clock jumps to the deadline, as far as the page's hold lets it. Held there, the program
// shows its picture and sleeps until the page moves the hold on or a key comes.
void WebBackend::advanceHeldClock(double deadline) {
    double hold = jsHoldUntil();
    if (heldNow_ < hold) {
        heldNow_ = std::min(deadline, hold);
        return;
    }
    present();
    showCursor();
    jsHeldAt(heldNow_);
    sleep(kHeldNapSeconds, true);
}

// A poll that found no key after one that changed nothing and read no clock waits for the key
// itself (the cursor's blink the only timer); otherwise it sleeps about one display frame.
void WebBackend::idle() {
    if (heldClock_) return waitUntil(now() + kHeldPollSeconds, true);
    bool busy = clockRead_ || !machine_ || machine_->screen.generation != idleGeneration_;
    if (machine_) idleGeneration_ = machine_->screen.generation;
    clockRead_ = false;
    waitUntil(busy ? now() + kIdleSeconds : std::numeric_limits<double>::infinity(), true);
}

double WebBackend::wallClock() {
    clockRead_ = true;
    return clockNow();
}

double WebBackend::clockNow() {
    if (clockSet_) return clockOffset_ + now();
    if (heldClock_) {
        double start = jsHeldWallClock();
        if (std::isfinite(start)) return start + heldNow_;
    }
    return Backend::wallClock();
}

void WebBackend::pump() { pumpAt(false); }

void WebBackend::pumpAt(bool waiting) {
    for (int code = jsTakeKey(); code >= 0; code = jsTakeKey()) takeKey(code);
    if (machine_) runReplay(waiting && machine_->keys.empty());
    saveFiles();
    takeCommands();
    yieldIfBusy();
}

void WebBackend::yieldIfBusy() {
    if (realNow() - lastYield_ < kBusySeconds) return;
    lastYield_ = realNow();
    sleep(0, false);
}

// A person's key during a replay takes the keyboard from it.
void WebBackend::takeKey(int code) {
    if (!machine_) return;
    if (code >= kCommand) return command(code - kCommand);
    if (replay_.begun && !replay_.stepsOver) {
        const ScriptStep& next = replay_.steps[replay_.next];
        std::string at = next.kind == ScriptStep::end ? "" : " (" + stepPlace(next) + " not reached)";
        endReplay("The replay stopped at your key" + at + ": the keys are yours.");
    }
    if (code >= kExtended && code < kPasted) return push(extendedKey(code - kExtended));
    bool pasted = code >= kPasted;
    if (pasted) code -= kPasted;
    if (code < 0x20) return push(std::string(1, static_cast<char>(code)));
    // A character the code page lacks cannot be typed on the original keyboard either; a pasted
    // one becomes "?", as the window's paste does.
    int byte = cp852::fromUnicode(static_cast<char32_t>(code));
    if (byte >= 0x20) push(std::string(1, static_cast<char>(byte)));
    else if (pasted) push("?");
}

// ---------------------------------------------------------------- The picture

// A change is shown at the next animation frame. A page copy onto the shown page waits for that
// frame, so a page-flipping animation runs at the display's rate.
void WebBackend::screenChanged(bool urgent) {
    dirty_ = true;
    if (urgent && heldClock_) {
        waitUntil((std::floor(heldNow_ / kDisplayFrameSeconds + kFrameSlack) + 1) * kDisplayFrameSeconds, false);
        return;
    }
    if (urgent) {
        sleep(1.0, false);
        return;
    }
    saveFiles();
    yieldIfBusy();
}

void WebBackend::present() {
    dirty_ = false;
    if (!machine_) return;
    Screen& screen = machine_->screen;
    if (screen.generation == presentedGeneration_) return;
    presentedGeneration_ = screen.generation;
    drawPicture(screen.frame(), false);
}

void WebBackend::redraw() {
    if (machine_) drawPicture(machine_->screen.frame(), true);
}

void WebBackend::drawPicture(const Frame& frame, bool whole) {
    const int width = jsPictureWidth(), height = jsPictureHeight();
    if (frame.width <= 0 || frame.height <= 0 || !frame.pixels || width <= 0 || height <= 0) return;
    const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
    const bool samePalette = std::memcmp(frame.palette.data(), shownPalette_.data(), sizeof shownPalette_) == 0;
    if (shownPixels_.size() != count || shownWidth_ != frame.width || width != pictureWidth_ ||
        height != pictureHeight_)
        whole = true;
    const int pieces = PictureScaler::piecesPerRow(frame.width);
    if (!whole) {
        // A change on a hidden page leaves the picture as it was.
        changedPieces_.resize(static_cast<std::size_t>(pieces) * frame.height);
        for (int r = 0; r < frame.height; ++r) {
            const std::size_t at = static_cast<std::size_t>(r) * frame.width;
            PictureScaler::markChanges(frame.pixels + at, shownPixels_.data() + at, frame.width,
                                       changedPieces_.data() + static_cast<std::size_t>(r) * pieces);
        }
        if (samePalette && std::find(changedPieces_.begin(), changedPieces_.end(), 1) == changedPieces_.end()) return;
    }
    shownPixels_.assign(frame.pixels, frame.pixels + count);
    shownPalette_ = frame.palette;
    shownWidth_ = frame.width;
    pictureWidth_ = width;
    pictureHeight_ = height;
    picture_.resize(static_cast<std::size_t>(width) * height);
    // The scaler writes 0xAARRGGBB words; the canvas reads bytes R, G, B, A, which the same words
    // are with red and blue changed round.
    Frame canvasFrame = frame;
    for (Rgb& c : canvasFrame.palette) std::swap(c.r, c.b);
    scaler_.render(canvasFrame, picture_.data(), width, height, width, whole ? nullptr : changedPieces_.data());
    int top = height, bottom = 0, left = width, right = 0;
    const std::vector<PictureScaler::Span>& drawn = scaler_.drawn();
    for (int y = 0; y < height; ++y) {
        if (drawn[y].from == drawn[y].to) continue;
        top = std::min(top, y);
        bottom = y + 1;
        left = std::min(left, drawn[y].from);
        right = std::max(right, drawn[y].to);
    }
    if (top < bottom) jsPresent(picture_.data(), width, height, left, top, right - left, bottom - top);
}

bool WebBackend::pictureCurrent() const {
    return machine_ && !dirty_ && machine_->screen.generation == presentedGeneration_;
}

std::string WebBackend::screenText() {
    std::string text;
    if (!machine_) return text;
    for (const std::string& row : machine_->screen.textRows()) {
        std::string line = cp852::toUtf8(row);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line;
        text += '\n';
    }
    return text;
}

int WebBackend::frameSize() const {
    if (!machine_) return 0;
    const ModeInfo& mode = machine_->screen.info();
    return mode.width << 16 | mode.height;
}

const std::string& WebBackend::frameRgb() {
    frameRgb_.clear();
    if (!machine_) return frameRgb_;
    Frame frame = machine_->screen.frame();
    if (!frame.pixels) return frameRgb_;
    const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
    frameRgb_.resize(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        const Rgb c = frame.palette[frame.pixels[i] & 15];
        frameRgb_[3 * i] = static_cast<char>(c.r);
        frameRgb_[3 * i + 1] = static_cast<char>(c.g);
        frameRgb_[3 * i + 2] = static_cast<char>(c.b);
    }
    return frameRgb_;
}

// ---------------------------------------------------------------- The text cursor

// Shown over the canvas by the page, never drawn into the canvas's pixels, as the window draws it
// over the picture and never into the screen. The page blinks it (on the real clock).
WebBackend::CursorLook WebBackend::cursorLook() {
    const Screen& screen = machine_->screen;
    if (!screen.inputCursor.shown) return {};
    if (heldClock_ && std::fmod(now(), 2 * kBlinkSeconds) >= kBlinkSeconds) return {};
    int ink = screen.foreground & (screen.info().text ? 15 : machine_->screen.colorMask());
    return {true, screen.row(), screen.rawColumn(), screen.inputCursor.overwrite, ink};
}

void WebBackend::showCursor() {
    if (!machine_) return;
    CursorLook look = cursorLook();
    if (look == shownCursor_) return;
    shownCursor_ = look;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!look.on) return jsCursor(0, 0, 0, 0, 0, 0, nan);
    const ModeInfo& mode = machine_->screen.info();
    const int h = mode.cellHeight;
    const int top = look.overwrite ? h / 2 : h * 13 / 16, bottom = look.overwrite ? h : h * 14 / 16 + 1;
    const Rgb ink = machine_->screen.palette()[look.ink];
    // In parts of the picture, which the page places over the canvas whatever its size.
    const double width = mode.width, height = mode.height;
    const double x = (look.column - 1) * mode.cellWidth;
    if (x >= width) return jsCursor(0, 0, 0, 0, 0, 0, nan);
    // The blink's phase runs from the start of the program's clock, as the window's does.
    jsCursor(1, x / width, ((look.row - 1) * h + top) / height, std::min<double>(mode.cellWidth, width - x) / width,
             (bottom - top) / height, ink.r << 16 | ink.g << 8 | ink.b, heldClock_ ? nan : start_ * 1000);
}

// ---------------------------------------------------------------- The speaker

void WebBackend::sound(const Sound& s) { jsTone(s.start, now(), s.speakerHz, s.soundSeconds, s.seconds, s.hz); }

// Returns a little before the sound ends, so that the next one joins it without a gap.
void WebBackend::waitForSound(double end) { waitUntil(heldClock_ ? end : end - kEarlySeconds, false); }

// ---------------------------------------------------------------- Files

void WebBackend::record(const Event& event) {
    if (event.kind == Event::close) closedFiles_.push_back(event.text);
}

bool WebBackend::mountDrive() {
    driveMounted_ = true;
    return jsMountDrive(kWebDrive) == kSaved;
}

// Saved at the program's next step after a close, once the close has replaced the file whole.
// A replay's files are on its own drive, which is kept nowhere.
void WebBackend::saveFiles() {
    if (replay_.begun) closedFiles_.clear();
    if (closedFiles_.empty()) return;
    std::string names;
    for (const std::string& name : closedFiles_) {
        if (names.find(name) != std::string::npos) continue;
        names += (names.empty() ? "" : ", ") + name;
    }
    closedFiles_.clear();
    int result = jsSaveFiles();
    lastYield_ = realNow();
    if (result == kSaved) return;
    if (result == kQuotaFull) throw RuntimeError("Disk full: " + names + " (the browser's storage for this page is full)");
    if (result == kElsewhere)
        throw RuntimeError("Path/File access error: " + names +
                           " (another tab of this page keeps the files: close it, and this tab keeps them)");
    throw RuntimeError("Path/File access error: " + names + " (the browser does not let this page keep files)");
}
