// The console's screen, text, graphics, clock, number and system operations over the machine.
#include "platform/console.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/machine.h"

namespace {

// Real coordinates become whole pixels by rounding; far-off values are kept in range so that the
// primitives can clip them.
long pixel(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<long>(roundHalfEven(std::clamp(v, -1e9, 1e9)));
}

std::tm brokenDown(double seconds) {
    auto t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

}  // namespace

Console::Console(Backend& backend) : machine_(std::make_unique<Machine>(backend)) {
    backend.attach(*machine_);
    machine_->drawState.color = machine_->screen.foreground;
}

Console::~Console() = default;

// ---------------------------------------------------------------- Screen

void Console::setMode(int mode) {
    Machine& m = *machine_;
    m.screen.setMode(mode);
    m.drawState.color = m.screen.foreground;
    m.record(Event{Event::mode, mode, {}, {}});
    m.changed();
}

// Only a change of the page shown is a new frame on view; choosing the page drawn on shows nothing.
void Console::setPages(int drawn, int shown) {
    bool flips = shown != machine_->screen.shownPage();
    machine_->screen.setPages(drawn, shown);
    machine_->changed(flips);
}

void Console::clear() {
    machine_->screen.clear();
    machine_->changed();
}

// A picture drawn in several steps (a wipe, then what stands on it) is shown only when it is whole.
void Console::holdScreen() { machine_->screenHeld = true; }

void Console::showScreen() {
    Machine& m = *machine_;
    m.screenHeld = false;
    if (m.heldChange) {
        m.heldChange = false;
        m.changed();
    }
}

void Console::setColor(int foreground) {
    Screen& s = machine_->screen;
    s.foreground = foreground;
    machine_->drawState.color = foreground;
}

void Console::setColor(int foreground, int background) {
    Screen& s = machine_->screen;
    if (s.info().mode == 1) {
        // The 320x200 mode takes the background colour and the palette.
        s.background = foreground;
        s.cgaPalette = background & 1;
        s.touched();
        machine_->changed();
        return;
    }
    s.foreground = foreground;
    s.background = background;
    machine_->drawState.color = foreground;
}

void Console::setCursor(int row) { machine_->screen.setCursor(row, machine_->screen.column()); }
void Console::setCursor(int row, int column) { machine_->screen.setCursor(row, column); }
void Console::setTextWindow(int top, int bottom) { machine_->screen.setWindow(top, bottom); }
void Console::resetTextWindow() { machine_->screen.setWindow(1, machine_->screen.info().rows); }
int Console::cursorRow() const { return machine_->screen.row(); }
int Console::cursorColumn() const { return machine_->screen.column(); }

// ---------------------------------------------------------------- Text output

namespace {
void finish(Screen& s, End end) {
    if (end == End::line) s.lineEnd();
    else if (end == End::zone) s.nextZone();
}
}  // namespace

void Console::print(std::string_view text, End end) {
    Screen& s = machine_->screen;
    s.putText(text);
    finish(s, end);
    machine_->changed();
}

void Console::print(float number, End end) {
    Screen& s = machine_->screen;
    std::string text = plainNumber(number);
    // A number that does not fit on the rest of the line starts on the next one.
    if (s.rawColumn() > 1 && s.rawColumn() + static_cast<int>(text.size()) - 1 > s.info().columns) s.lineEnd();
    print(std::string_view(text), end);
}

void Console::printFormatted(std::string_view format, float number, End end) {
    std::string text = formatNumber(format, number);
    print(std::string_view(text), end);
}

// ---------------------------------------------------------------- Graphics

namespace {
uint8_t resolveColor(Screen& s, int color) {
    int c = color < 0 ? s.foreground : color;
    return static_cast<uint8_t>(c & s.colorMask());
}

// The page that graphics draw on; the text mode has none.
Surface& graphicsPage(Screen& s) {
    if (s.info().text) throw RuntimeError("Illegal function call: graphics in text mode");
    return s.drawn();
}

// A drawing on a page not on view changes nothing a person sees, so the backend hears of only every
// so many of them: enough for it to take its events during a long hidden drawing, and few enough
// that the thousands of single points of an animation frame cost it nothing.
constexpr unsigned kHiddenDrawingsPerNotice = 256;

// After a drawing: the point it leaves as the last point touched, and a changed screen.
void drawn(Machine& m, double x, double y) {
    m.screen.lastPoint = {x, y};
    m.screen.touched();
    if (m.screen.drawnPage() != m.screen.shownPage() && ++m.hiddenDrawings % kHiddenDrawingsPerNotice != 0) return;
    m.changed();
}
}  // namespace

void Console::setPoint(double x, double y, int color) {
    Screen& s = machine_->screen;
    graphicsPage(s).set(static_cast<int>(std::clamp(pixel(x), -1L, 100000L)),
                        static_cast<int>(std::clamp(pixel(y), -1L, 100000L)), resolveColor(s, color));
    drawn(*machine_, x, y);
}

void Console::drawLine(double x1, double y1, double x2, double y2, int color) {
    Screen& s = machine_->screen;
    ::drawLine(graphicsPage(s), pixel(x1), pixel(y1), pixel(x2), pixel(y2), resolveColor(s, color));
    drawn(*machine_, x2, y2);
}

void Console::drawBox(double x1, double y1, double x2, double y2, int color) {
    Screen& s = machine_->screen;
    ::drawBox(graphicsPage(s), pixel(x1), pixel(y1), pixel(x2), pixel(y2), resolveColor(s, color));
    drawn(*machine_, x2, y2);
}

void Console::fillBox(double x1, double y1, double x2, double y2, int color) {
    Screen& s = machine_->screen;
    ::fillBox(graphicsPage(s), pixel(x1), pixel(y1), pixel(x2), pixel(y2), resolveColor(s, color));
    drawn(*machine_, x2, y2);
}

void Console::drawCircle(double x, double y, double radius, int color) {
    // The aspect that makes a circle round on the 4:3 picture of the mode.
    const ModeInfo& info = machine_->screen.info();
    drawCircle(x, y, radius, color, 4.0 * info.height / (3.0 * info.width));
}

void Console::drawCircle(double x, double y, double radius, int color, double aspect) {
    Screen& s = machine_->screen;
    Surface& page = graphicsPage(s);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) || !std::isfinite(aspect) || radius < 0 ||
        aspect <= 0)
        throw RuntimeError("Illegal function call: circle");
    ::drawCircle(page, std::clamp(x, -1e9, 1e9), std::clamp(y, -1e9, 1e9), std::min(radius, 1e9), aspect,
                 resolveColor(s, color));
    drawn(*machine_, x, y);
}

void Console::floodFill(double x, double y, int fill, int border) {
    Screen& s = machine_->screen;
    ::floodFill(graphicsPage(s), pixel(x), pixel(y), resolveColor(s, fill), resolveColor(s, border));
    drawn(*machine_, x, y);
}

void Console::drawString(std::string_view commands) {
    Machine& m = *machine_;
    Screen& s = m.screen;
    drawTurtle(graphicsPage(s), commands, m.drawState, s.lastPoint, s.colorMask());
    drawn(m, s.lastPoint.x, s.lastPoint.y);
}

int Console::pointColor(double x, double y) {
    const Surface& page = graphicsPage(machine_->screen);
    long px = pixel(x), py = pixel(y);
    if (px < 0 || py < 0 || px >= page.width || py >= page.height) return -1;
    return page.at(static_cast<int>(px), static_cast<int>(py));
}

void Console::copyPage(int from, int to) {
    Screen& s = machine_->screen;
    if (from < 0 || to < 0 || from >= s.pageCount() || to >= s.pageCount())
        throw RuntimeError("Illegal function call: page copy");
    s.copyPage(from, to);
    s.touched();
    machine_->changed(to == s.shownPage());
}

// ---------------------------------------------------------------- Clock

void Console::pause(double seconds) {
    Backend& b = machine_->backend;
    if (!(seconds > 0)) {
        b.pump();
        return;
    }
    double deadline = b.now() + std::min(seconds, 1e9);
    while (b.now() < deadline) b.waitUntil(deadline, false);
}

std::string Console::timeText() {
    std::tm tm = brokenDown(machine_->backend.wallClock());
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string Console::dateText() {
    std::tm tm = brokenDown(machine_->backend.wallClock());
    // Wide enough for any year the clock can hold, so that the date is never cut.
    char text[40];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    return text;
}

double Console::secondsSinceMidnight() {
    double t = machine_->backend.wallClock();
    return t - std::floor(t / 86400.0) * 86400.0;
}

// ---------------------------------------------------------------- Numbers and system

void Console::reseed(double seed) { machine_->random.reseed(seed); }
float Console::random() { return machine_->random.next(); }

void Console::checkpoint() { machine_->backend.checkStop(); }

void Console::end() { throw ProgramEnded{}; }
void Console::error(std::string_view message) { throw RuntimeError(cp852::toUtf8(message)); }
void Console::restart() { throw ProgramRestarted{}; }
