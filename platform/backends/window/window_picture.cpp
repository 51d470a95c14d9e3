// The window's picture: the frame enlarged to a 4:3 picture with sharp pixels, presented a display
// frame at a time and only where it changed, the text cursor drawn over it while a read waits, and
// the notice of a window key over it for a few seconds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "platform/backends/window/window_backend.h"
#include "platform/machine.h"
#include "platform/screen/font.h"
#include "platform/text/cp852.h"

namespace {

// The changed part of the picture goes to the window system in bands this many rows high, each as
// wide as the changes in it.
constexpr int kBandRows = 64;
// How often a program that only draws looks at the window's events (for a close).
constexpr double kPumpSeconds = 0.02;
// A change is shown when the program next waits, or once it has kept drawing this long without a wait.
constexpr double kDrawingShownSeconds = 0.02;
constexpr int kChangesBetweenPumps = 64;
// The text cursor blinks as the VGA's does: shown for a quarter of a second, hidden for as long.
constexpr double kBlinkSeconds = 0.25;

// The notice: the console's 8x16 glyphs at the picture's scale, bright white on blue in a cyan
// frame, at the foot of the picture.
constexpr Rgb kNoticeInk = {255, 255, 255}, kNoticePaper = {0, 0, 170}, kNoticeFrame = {85, 255, 255};
constexpr int kNoticePad = 4;     // picture pixels (at scale 1) between the frame and the text
constexpr int kNoticeBorder = 1;  // the frame's width
constexpr int kNoticeMargin = 8;  // between the box and the picture's edge
constexpr int kNoticeMostLines = 4;

uint32_t argb(Rgb c) { return 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

// A text broken into lines of at most `columns` characters: at blanks where it can, inside a long
// word (a folder's path) where it must.
void breakInto(std::vector<std::string>& lines, const std::string& text, std::size_t columns) {
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t blank = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, blank - at);
        at = blank + 1;
        if (!line.empty() && line.size() + 1 + word.size() > columns) lines.push_back(std::move(line)), line.clear();
        if (!line.empty()) line += ' ';
        line += word;
        while (line.size() > columns) {
            lines.push_back(line.substr(0, columns));
            line.erase(0, columns);
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
}

// Whether every pixel of the frame is black.
bool allBlack(const Frame& frame) {
    bool black[16];
    for (int k = 0; k < 16; ++k) black[k] = frame.palette[k].r == 0 && frame.palette[k].g == 0 && frame.palette[k].b == 0;
    const std::size_t count = static_cast<std::size_t>(frame.width) * frame.height;
    for (std::size_t i = 0; i < count; ++i)
        if (!black[frame.pixels[i] & 15]) return false;
    return true;
}

// A surface the window system has just handed out (the first picture, or a new window size) is
// fresh memory: each page of it costs a fault when first written, which a few processors take
// faster than one. The threads end with the picture, so a program still runs on one.
int freshSurfaceWorkers() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}


}  // namespace

bool WindowBackend::frameDue() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() >= nextFrame_;
}

void WindowBackend::presentIfDue() {
    if (dirty_ || forcePresent_) {
        if (frameDue()) present();
    } else if (machine_ && !closed_ && cursorLook() != shownCursor_) {
        if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) showCursor(surface, false);
    }
    if (noticeChanged_ && !closed_) showNotice();
}

// A change is shown when the program next waits or looks at the keys, at a display frame; a page
// copy onto the shown page is shown as a whole frame at once, at most one a display frame, so a
// page-flipping animation runs at the display's rate.
void WindowBackend::screenChanged(bool urgent) {
    // A program that only draws looks at the window's events now and then (the clock is read
    // every so many changes, not at each of thousands of points).
    // Its changes are shown when it next waits, so that a picture is never half drawn; one that
    // keeps drawing without a wait is shown a frame at a time.
    if (++changesUnpumped_ >= kChangesBetweenPumps) {
        changesUnpumped_ = 0;
        if (now() - lastPump_ >= kPumpSeconds) {
            takeEvents();
            if (dirty_ && now() - dirtySince_ >= kDrawingShownSeconds && frameDue()) present();
        }
    }
    // Drawing on a hidden page, or choosing the pages without changing the one on view, shows
    // nothing new.
    if (machine_ && machine_->screen.shownGeneration == presentedGeneration_ && !forcePresent_) return;
    if (!dirty_) dirtySince_ = now();
    dirty_ = true;
    if (urgent) {
        double due = nextFrame_;
        while (now() < due) {
            waitEvent(due);
            checkOpen();
        }
        present();
    }
}

// The picture: the largest 4:3 shape that fits the window, at a whole multiple of 640x480 when one
// comes close.
void WindowBackend::placePicture(int outWidth, int outHeight) {
    int w = outWidth, h = outWidth * 3 / 4;
    if (h > outHeight) {
        h = outHeight;
        w = outHeight * 4 / 3;
    }
    int whole = std::min(outWidth / kPictureWidth, outHeight / kPictureHeight);
    if (whole >= 1 && kPictureWidth * whole * 10 >= w * 9) {
        w = kPictureWidth * whole;
        h = kPictureHeight * whole;
    }
    place_ = {(outWidth - w) / 2, (outHeight - h) / 2, std::max(w, 1), std::max(h, 1)};
}

// The picture is shown row by row: only the frame rows that differ from the picture on view are
// scaled again and handed to the window system. The first picture maps the window.
void WindowBackend::present() {
    if (!machine_ || closed_) return;
    Screen& screen = machine_->screen;
    bool changed = screen.shownGeneration != presentedGeneration_;
    dirty_ = false;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    if (!changed && !forcePresent_) return showCursor(surface, false);
    double started = now();
    Frame frame = screen.frame();
    presentedGeneration_ = screen.shownGeneration;
    if (frame.width <= 0 || frame.height <= 0 || !frame.pixels) return;
    // A window still to be mapped is not mapped for a black picture: it comes up with the
    // program's first picture that shows something, or at the program's first wait.
    if (!windowShown_ && allBlack(frame)) return;

    // The pieces of rows that differ from the picture on view; a change on a hidden page changes none.
    const auto rowBytes = static_cast<std::size_t>(frame.width);
    const int pieces = PictureScaler::piecesPerRow(frame.width);
    bool whole = forcePresent_ || surface != placedOn_ || frame.width != shownWidth_ || frame.height != shownHeight_ ||
                 std::memcmp(frame.palette.data(), shownPalette_.data(), sizeof shownPalette_) != 0;
    shownPixels_.resize(rowBytes * frame.height);
    changedPieces_.assign(static_cast<std::size_t>(frame.height) * pieces, whole ? 1 : 0);
    bool any = whole;
    for (int r = 0; r < frame.height; ++r) {
        const uint8_t* now = frame.pixels + r * rowBytes;
        uint8_t* shown = shownPixels_.data() + r * rowBytes;
        if (!whole && std::memcmp(now, shown, rowBytes) == 0) continue;
        if (!whole) {
            PictureScaler::markChanges(now, shown, frame.width, changedPieces_.data() + static_cast<std::size_t>(r) * pieces);
            any = true;
        }
        std::memcpy(shown, now, rowBytes);
    }
    if (!any) return showCursor(surface, false);
    shownPalette_ = frame.palette;
    shownWidth_ = frame.width;
    shownHeight_ = frame.height;

    const bool freshSurface = surface != placedOn_;
    if (forcePresent_ || freshSurface) {
        placePicture(surface->w, surface->h);
        fillBorders(surface);
        placedOn_ = surface;
        // The picture is drawn whole: the notice is placed on it afresh.
        if (noticeShown_) noticeShown_ = false, noticeChanged_ = true;
    }
    forcePresent_ = false;

    // The pixels that show a changed piece are drawn again, and the rows under the cursor where it
    // stood; they go to the window in bands.
    if (shownCursor_.on) {
        SDL_Rect old = cursorRect(shownCursor_);
        markSourceRows(old.y - place_.y, old.y + old.h - place_.y, changedPieces_);
        shownCursor_ = {};
    }
    bool noticeDrawn = drawPicture(surface, whole ? nullptr : changedPieces_.data(), 0, place_.h, freshSurface);
    std::vector<SDL_Rect> rects = drawnBands();
    showCursor(surface, true);
    if (shownCursor_.on) rects.push_back(cursorRect(shownCursor_));
    if (noticeShown_ && shownCursor_.on && !noticeDrawn) {
        SDL_Rect cursor = cursorRect(shownCursor_);
        if (SDL_HasIntersection(&cursor, &noticeRect_)) drawNotice(surface), noticeDrawn = true;
    }
    if (noticeDrawn) rects.push_back(noticeRect_);
    showWindow();
    if (whole)
        SDL_UpdateWindowSurface(window_);
    else
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));

    // A video takes each picture shown, from the moment it was shown; a sound still to come
    // starts after it.
    if (video_) {
        video_->soundsFrom(started - videoStart_);
        video_->picture(frame, started - videoStart_);
        if (std::string failure = video_->failure(); !failure.empty()) {
            video_.reset();
            noVideo(failure);
        }
    }

    // The next frame on the display's grid, or a new grid after a pause.
    nextFrame_ = started - nextFrame_ < frameSeconds_ ? nextFrame_ + frameSeconds_ : started + frameSeconds_;
    if (probe_) {
        int64_t none = 0;
        if (probe_->firstPresent.load() == 0 && !allBlack(frame))
            probe_->firstPresent.compare_exchange_strong(none, steadyNanoseconds());
        ++probe_->presents;
    }
    finishStart();
    if (noticeChanged_) showNotice();
}

// The frame rows that the picture rows [from, to) show, every piece of them marked in `pieces`.
void WindowBackend::markSourceRows(int from, int to, std::vector<uint8_t>& pieces) const {
    if (place_.h <= 0 || shownHeight_ <= 0) return;
    const int perRow = PictureScaler::piecesPerRow(shownWidth_);
    pieces.resize(static_cast<std::size_t>(shownHeight_) * perRow, 0);
    int first = std::clamp(static_cast<int>(static_cast<int64_t>(std::max(from, 0)) * shownHeight_ / place_.h) - 1, 0, shownHeight_ - 1);
    int last = std::clamp(static_cast<int>(static_cast<int64_t>(std::min(to, place_.h)) * shownHeight_ / place_.h) + 1, 0, shownHeight_ - 1);
    std::fill(pieces.begin() + static_cast<std::ptrdiff_t>(first) * perRow,
              pieces.begin() + static_cast<std::ptrdiff_t>(last + 1) * perRow, 1);
}

// The window rectangles that the last drawing covered: runs of drawn picture rows, at most
// kBandRows high, each as wide as its rows' drawn columns.
std::vector<SDL_Rect> WindowBackend::drawnBands() const {
    const std::vector<PictureScaler::Span>& drawn = scaler_.drawn();
    std::vector<SDL_Rect> rects;
    for (int y = 0; y < static_cast<int>(drawn.size());) {
        if (drawn[y].from == drawn[y].to) {
            ++y;
            continue;
        }
        int end = y, from = drawn[y].from, to = drawn[y].to;
        for (; end < static_cast<int>(drawn.size()) && end - y < kBandRows && drawn[end].from != drawn[end].to; ++end) {
            from = std::min(from, drawn[end].from);
            to = std::max(to, drawn[end].to);
        }
        rects.push_back({place_.x + from, place_.y + y, to - from, end - y});
        y = end;
    }
    return rects;
}


// Draws the picture pixels that show a frame piece marked in `changedPieces` (all of them when it
// is null), or else the picture rows [from, to), onto the window's surface: straight into it when it
// keeps the picture's own pixel layout, through a converted copy otherwise.
bool WindowBackend::drawPicture(SDL_Surface* surface, const uint8_t* changedPieces, int from, int to, bool freshSurface) {
    const Frame frame{shownWidth_, shownHeight_, shownPixels_.data(), shownPalette_, 0};
    const Uint32 format = surface->format->format;
    const bool direct = (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) && surface->pitch % 4 == 0;
    uint32_t* out;
    int pitch;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (direct) {
        out = reinterpret_cast<uint32_t*>(static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(place_.y) * surface->pitch) +
              place_.x;
        pitch = surface->pitch / 4;
    } else {
        picture_.resize(static_cast<std::size_t>(place_.w) * place_.h);
        out = picture_.data();
        pitch = place_.w;
    }
    if (!changedPieces && freshSurface)
        scaler_.renderWhole(frame, out, place_.w, place_.h, pitch, freshSurfaceWorkers());
    else if (changedPieces || (from == 0 && to == place_.h))
        scaler_.render(frame, out, place_.w, place_.h, pitch, changedPieces);
    else
        scaler_.renderRows(frame, out, place_.w, place_.h, pitch, from, to);
    if (!direct) {
        for (const SDL_Rect& band : drawnBands()) {
            const int x = band.x - place_.x, y = band.y - place_.y;
            auto* at = static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(band.y) * surface->pitch +
                       band.x * surface->format->BytesPerPixel;
            SDL_ConvertPixels(band.w, band.h, SDL_PIXELFORMAT_ARGB8888,
                              picture_.data() + static_cast<std::ptrdiff_t>(y) * place_.w + x, place_.w * 4, format, at,
                              surface->pitch);
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // The notice stays over the picture: drawn again where the picture was drawn under it.
    if (!noticeShown_) return false;
    for (const SDL_Rect& band : drawnBands()) {
        if (!SDL_HasIntersection(&band, &noticeRect_)) continue;
        drawNotice(surface);
        return true;
    }
    return false;
}

// The window around the picture, black.
void WindowBackend::fillBorders(SDL_Surface* surface) {
    const SDL_Rect borders[4] = {
        {0, 0, surface->w, place_.y},
        {0, place_.y + place_.h, surface->w, surface->h - place_.y - place_.h},
        {0, place_.y, place_.x, place_.h},
        {place_.x + place_.w, place_.y, surface->w - place_.x - place_.w, place_.h},
    };
    for (const SDL_Rect& r : borders)
        if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, 0, 0, 0));
}

// ---------------------------------------------------------------- The text cursor

WindowBackend::CursorLook WindowBackend::cursorLook() {
    const Screen& screen = machine_->screen;
    if (!screen.inputCursor.shown || std::fmod(now(), 2 * kBlinkSeconds) >= kBlinkSeconds) return {};
    return {true, screen.row(), screen.rawColumn(), screen.inputCursor.overwrite};
}

// When the blink next changes while a read waits; for ever otherwise.
double WindowBackend::nextBlink() {
    if (!machine_ || !machine_->screen.inputCursor.shown) return std::numeric_limits<double>::infinity();
    return (std::floor(now() / kBlinkSeconds) + 1) * kBlinkSeconds;
}

// The cursor's scan lines in the cell, on the window: two lines near the cell's foot (as the VGA's
// 13 and 14 of 16) while typing inserts, the lower half while it overwrites.
SDL_Rect WindowBackend::cursorRect(const CursorLook& look) const {
    const ModeInfo& mode = machine_->screen.info();
    const int h = mode.cellHeight;
    const int top = look.overwrite ? h / 2 : h * 13 / 16, bottom = look.overwrite ? h : h * 14 / 16 + 1;
    const int x0 = (look.column - 1) * mode.cellWidth, x1 = x0 + mode.cellWidth;
    const int y0 = (look.row - 1) * h + top, y1 = (look.row - 1) * h + bottom;
    auto across = [&](int x) { return place_.x + static_cast<int>(static_cast<int64_t>(x) * place_.w / shownWidth_); };
    auto down = [&](int y) { return place_.y + static_cast<int>(static_cast<int64_t>(y) * place_.h / shownHeight_); };
    SDL_Rect r{across(x0), down(y0), across(x1) - across(x0), down(y1) - down(y0)};
    r.w = std::max(r.w, 1);
    r.h = std::max(r.h, 1);
    return r;
}

// Takes the cursor away where it stood (putting the picture's own pixels back, unless the whole
// picture was just drawn) and draws it where it stands now, in the colour typed text takes.
void WindowBackend::showCursor(SDL_Surface* surface, bool pictureRedrawn) {
    CursorLook look = cursorLook();
    if (shownWidth_ <= 0 || shownHeight_ <= 0 || !placedOn_) look = {};
    if (!pictureRedrawn && look == shownCursor_) return;
    SDL_Rect rects[3];
    int count = 0;
    bool noticeDrawn = false;
    if (shownCursor_.on && !pictureRedrawn) {
        // The picture's own rows drawn again where the cursor stood.
        SDL_Rect old = cursorRect(shownCursor_);
        SDL_Rect inside{place_.x, place_.y, place_.w, place_.h};
        if (SDL_IntersectRect(&old, &inside, &old)) {
            noticeDrawn = drawPicture(surface, nullptr, old.y - place_.y, old.y + old.h - place_.y, false);
            rects[count++] = old;
        }
    }
    if (look.on) {
        const Screen& screen = machine_->screen;
        const Rgb ink = shownPalette_[screen.foreground & (screen.info().text ? 15 : screen.colorMask())];
        SDL_Rect r = cursorRect(look);
        SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, ink.r, ink.g, ink.b));
        rects[count++] = r;
        if (noticeShown_ && !noticeDrawn && SDL_HasIntersection(&r, &noticeRect_)) drawNotice(surface), noticeDrawn = true;
    }
    if (noticeDrawn && !pictureRedrawn) rects[count++] = noticeRect_;
    shownCursor_ = look;
    if (!pictureRedrawn && count > 0) SDL_UpdateWindowSurfaceRects(window_, rects, count);
}

// ---------------------------------------------------------------- The notice

// The notice's lines in code page 852 (a character it lacks as '?'), each at most `columns` long.
std::vector<std::string> WindowBackend::noticeLines(int columns) const {
    std::vector<std::string> lines;
    if (columns < 1) return lines;
    const auto width = static_cast<std::size_t>(columns);
    for (const std::string* text : {&notice_, &noticeDetail_})
        if (!text->empty()) breakInto(lines, cp852::fromUtf8(*text, '?'), width);
    if (lines.size() > kNoticeMostLines) {
        lines.resize(kNoticeMostLines);
        lines.back().replace(lines.back().size() - std::min<std::size_t>(3, lines.back().size()), 3, "...");
    }
    return lines;
}

// The box at the foot of the picture, as wide as its longest line, at the picture's scale, made in
// ARGB once for as long as it stands: the picture drawn under it puts it back as it is.
void WindowBackend::placeNotice() {
    const int s = std::max(1, std::min(place_.w / kPictureWidth, place_.h / kPictureHeight));
    const int inset = (kNoticePad + kNoticeBorder) * s;
    const int columns = (place_.w - 2 * kNoticeMargin * s - 2 * inset) / (8 * s);
    std::vector<std::string> lines = noticeLines(columns);
    if (lines.empty()) {
        noticeRect_ = {};
        return;
    }
    std::size_t longest = 0;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    const int w = static_cast<int>(longest) * 8 * s + 2 * inset;
    const int h = static_cast<int>(lines.size()) * 16 * s + 2 * inset;
    noticeRect_ = {place_.x + (place_.w - w) / 2, place_.y + place_.h - h - kNoticeMargin * s, w, h};

    noticePixels_.assign(static_cast<std::size_t>(w) * h, argb(kNoticePaper));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < kNoticeBorder * s || y < kNoticeBorder * s || x >= w - kNoticeBorder * s || y >= h - kNoticeBorder * s)
                noticePixels_[static_cast<std::size_t>(y) * w + x] = argb(kNoticeFrame);
    const Font& font = font8x16();
    for (std::size_t line = 0; line < lines.size(); ++line)
        for (std::size_t c = 0; c < lines[line].size(); ++c) {
            const uint8_t* glyph = font.glyph(static_cast<unsigned char>(lines[line][c]));
            for (int gy = 0; gy < 16 * s; ++gy)
                for (int gx = 0; gx < 8 * s; ++gx) {
                    if (!(glyph[gy / s] & (0x80 >> (gx / s)))) continue;
                    const int x = inset + static_cast<int>(c) * 8 * s + gx;
                    const int y = inset + static_cast<int>(line) * 16 * s + gy;
                    noticePixels_[static_cast<std::size_t>(y) * w + x] = argb(kNoticeInk);
                }
        }
}

// Draws the box as placed into the surface, in the surface's own pixel layout.
void WindowBackend::drawNotice(SDL_Surface* surface) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* at = static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(noticeRect_.y) * surface->pitch +
               noticeRect_.x * surface->format->BytesPerPixel;
    SDL_ConvertPixels(noticeRect_.w, noticeRect_.h, SDL_PIXELFORMAT_ARGB8888, noticePixels_.data(), noticeRect_.w * 4,
                      surface->format->format, at, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// The notice appeared, changed or went: the picture drawn again where it stood, then the box
// where it stands now; only those rectangles go to the window. Before the first picture it waits
// for that picture.
void WindowBackend::showNotice() {
    SDL_Surface* surface = windowShown_ ? SDL_GetWindowSurface(window_) : nullptr;
    if (!surface || surface != placedOn_ || shownWidth_ <= 0) return;
    noticeChanged_ = false;
    SDL_Rect rects[3];
    int count = 0;
    if (noticeShown_) {
        noticeShown_ = false;
        const SDL_Rect old = noticeRect_;
        drawPicture(surface, nullptr, old.y - place_.y, old.y + old.h - place_.y, false);
        rects[count++] = {place_.x, old.y, place_.w, old.h};
        // Those rows took the cursor away where it stood among them.
        if (shownCursor_.on) {
            SDL_Rect cursor = cursorRect(shownCursor_);
            if (SDL_HasIntersection(&cursor, &rects[0])) {
                shownCursor_ = {};
                showCursor(surface, true);
                if (shownCursor_.on) rects[count++] = cursorRect(shownCursor_);
            }
        }
    }
    if (!notice_.empty()) placeNotice();
    if (!notice_.empty() && noticeRect_.w > 0) {
        drawNotice(surface);
        noticeShown_ = true;
        rects[count++] = noticeRect_;
    }
    if (count) SDL_UpdateWindowSurfaceRects(window_, rects, count);
}
