// The video of a run: pictures and sounds handed over by the run, enlarged and rendered on the
// video's own thread, encoded there (encoder.h) into a file made aside, put in place when it ends.
#include "platform/video/video.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backends/window/picture.h"
#include "platform/files/aside.h"
#include "platform/sound/speaker.h"
#include "platform/video/encoder.h"
#include "platform/video/ffmpeg_on_demand.h"

namespace {

namespace fs = std::filesystem;

// A player starts (and seeks) at a key picture: one every kKeyPictures pictures, so that a seek
// decodes at most that many, and one every kKeySeconds at least. Each costs as much as a hundred
// others, and most runs change the screen far less often than sixty times a second.
constexpr int kKeyPictures = 300;
constexpr double kKeySeconds = 60;
// Pictures waiting for the encoder at most: a headless run waits for room, a window replaces the
// newest waiting picture.
constexpr std::size_t kWaitingPictures = 8;
// The sound is rendered in pieces of a tenth of a second from its start, as sound.wav is, so that
// the video's samples are sound.wav's own.
constexpr std::size_t kSoundPiece = kSampleRate / 10;
// How far ahead of its own time, in refreshes, a picture may be put.
constexpr double kMostAhead = 0.75;
// How often a finish that waits for the encoder asks whether it is still in time.
constexpr auto kFinishLook = std::chrono::milliseconds(50);

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A picture as the screen showed it: its own copy of the pixels.
struct Picture {
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, mode = 0;
    std::array<Rgb, 16> palette{};
    bool operator==(const Picture& other) const {
        return width == other.width && height == other.height &&
               std::memcmp(palette.data(), other.palette.data(), sizeof palette) == 0 && pixels == other.pixels;
    }
    Frame frame() const {
        Frame f;
        f.width = width;
        f.height = height;
        f.pixels = pixels.data();
        f.palette = palette;
        f.mode = mode;
        return f;
    }
};

struct Message {
    enum Kind { picture, sound, finish } kind;
    double seconds = 0;     // picture: on view from then; finish: the video's end
    double soundsFrom = 0;  // no sound still to come starts before this
    Picture shown;
    Sound speaker;
};

class Writer : public VideoWriter {
public:
    Writer(const fs::path& file, VideoFormat format, const VideoSettings& settings)
        : file_(file), settings_(settings), wave_(settings.volume) {
        std::error_code ec;
        if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
        if (ec) throw VideoError("cannot write " + file.string() + ": cannot make its folder: " + ec.message());
        if (!openAside(file, newFileMode(), aside_)) throw VideoError("cannot write " + file.string() + ": " + std::strerror(errno));
        // A run in real time does not wait for the libraries to load and the encoder to start
        // (a tenth of a second): the video's thread does it, and a failure is told as a failure.
        if (!settings.realTime) {
            try {
                openEncoder(format);
            } catch (const std::exception& e) {
                discardAside(aside_);
                throw VideoError("cannot write " + file.string() + ": " + e.what());
            }
        }
        thread_ = std::thread([this, format] { work(format); });
    }

    ~Writer() override {
        stopWorking();
        encoder_.reset();
        discardAside(aside_);
    }

    void picture(const Frame& frame, double seconds) override {
        if (failed_) return;
        Message m{Message::picture, seconds, soundsFrom_, {}, {}};
        Picture& p = m.shown;
        {
            std::lock_guard lock(mutex_);
            if (!spare_.empty()) {
                p.pixels.swap(spare_.back());
                spare_.pop_back();
            }
        }
        p.pixels.assign(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
        p.width = frame.width;
        p.height = frame.height;
        p.mode = frame.mode;
        p.palette = frame.palette;
        std::unique_lock lock(mutex_);
        if (waitingPictures_ >= kWaitingPictures && settings_.realTime) {
            // Behind real time: the newest waiting picture gives way to this one.
            for (auto it = queue_.rbegin(); it != queue_.rend(); ++it)
                if (it->kind == Message::picture) {
                    std::swap(it->shown, p);
                    it->seconds = seconds;
                    spare_.push_back(std::move(p.pixels));
                    return;
                }
        }
        room_.wait(lock, [&] { return waitingPictures_ < kWaitingPictures || failed_; });
        ++waitingPictures_;
        queue_.push_back(std::move(m));
        work_.notify_one();
    }

    void sound(const Sound& s) override {
        if (failed_) return;
        Message m{Message::sound, s.start, soundsFrom_, {}, s};
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(m));
        work_.notify_one();
    }

    void soundsFrom(double seconds) override { soundsFrom_ = std::max(soundsFrom_, seconds); }

    void finish(double seconds, const std::function<void()>& inTime) override {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(Message{Message::finish, seconds, std::max(soundsFrom_, seconds), {}, {}});
            work_.notify_one();
        }
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (room_.wait_for(lock, kFinishLook, [&] { return done_; })) break;
            }
            if (!inTime) continue;
            try {
                inTime();
            } catch (...) {
                stopWorking();
                encoder_.reset();
                discardAside(aside_);
                throw;
            }
        }
        thread_.join();
        encoder_.reset();
        if (failed_) {
            discardAside(aside_);
            throw VideoError(failure());
        }
        if (int error = commitAside(aside_, settings_.durable))
            throw VideoError("cannot write " + file_.string() + ": " + std::strerror(error));
    }

    std::string failure() const override {
        std::lock_guard lock(mutex_);
        return failure_;
    }

    const fs::path& file() const override { return file_; }

private:
    void stopWorking() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            abort_ = true;
            work_.notify_one();
        }
        thread_.join();
    }

    void openEncoder(VideoFormat format) {
        loadFfmpeg();
        // An MP4 reads back what it wrote, to put its index in front: through the file's name
        // while it is hidden, or through its descriptor while it has none.
        // Named as a file, so that no part of a person's folder name is taken for anything else.
        std::string readName = "file:" + (aside_.hidden.empty() ? fs::path("/proc/self/fd/" + std::to_string(aside_.fd))
                                                                : fs::absolute(aside_.hidden)).string();
        encoder_ = std::make_unique<VideoEncoder>(format, aside_.fd, readName, settings_.threads);
    }

    void fail(const std::string& why) {
        std::lock_guard lock(mutex_);
        failure_ = "cannot write " + file_.string() + ": " + why;
        failed_ = true;
        room_.notify_all();
    }

    // The video's thread: takes the messages in order until the finish.
    void work(VideoFormat format) {
        if (!encoder_) {
            try {
                openEncoder(format);
            } catch (const std::exception& e) {
                fail(e.what());
            }
        }
        for (;;) {
            Message m{Message::finish, 0, 0, {}, {}};
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [&] { return !queue_.empty() || abort_; });
                if (abort_) return;
                m = std::move(queue_.front());
                queue_.pop_front();
                if (m.kind == Message::picture) --waitingPictures_;
                room_.notify_all();
            }
            try {
                if (!failed_) take(m);
            } catch (const std::exception& e) {
                fail(e.what());
            }
            if (m.kind == Message::picture) {
                std::lock_guard lock(mutex_);
                spare_.push_back(std::move(m.shown.pixels));
            }
            if (m.kind == Message::finish) {
                std::lock_guard lock(mutex_);
                done_ = true;
                room_.notify_all();
                return;
            }
        }
    }

    void take(Message& m) {
        renderSound(m.soundsFrom, false);
        switch (m.kind) {
        case Message::picture: {
            const double at = m.seconds * kVideoRefreshHz;
            int64_t refresh = std::llround(at);
            // A window presents at the display's pace, a little early or late: a picture that
            // lands on the refresh of the one before takes the next when that is not far ahead of
            // its time, so that no picture of an animation is lost and the video never runs ahead.
            if (pending_ && refresh <= pendingRefresh_ && static_cast<double>(pendingRefresh_ + 1) - at <= kMostAhead)
                refresh = pendingRefresh_ + 1;
            // Of the pictures within one refresh, the last is the one on view.
            if (pending_ && refresh <= pendingRefresh_) {
                std::swap(pendingPicture_, m.shown);
                return;
            }
            encodePending();
            std::swap(pendingPicture_, m.shown);
            pendingRefresh_ = refresh;
            pending_ = true;
            return;
        }
        case Message::sound: wave_.add(m.speaker); return;
        case Message::finish:
            encodePending();
            renderSound(m.seconds, true);
            encoder_->finish(std::max<int64_t>(lastRefresh_ + 1, std::llround(m.seconds * kVideoRefreshHz)));
            return;
        }
    }

    // The picture waiting for its successor goes to the encoder, unless it shows what the last
    // one showed, which then stays on view.
    void encodePending() {
        if (!pending_) return;
        pending_ = false;
        if (encodedAny_ && pendingPicture_ == lastPicture_) return;
        Frame frame = pendingPicture_.frame();
        bool sameShape = encodedAny_ && pendingPicture_.width == lastPicture_.width &&
                         pendingPicture_.height == lastPicture_.height &&
                         std::memcmp(pendingPicture_.palette.data(), lastPicture_.palette.data(), sizeof(frame.palette)) == 0;
        if (argb_.empty()) argb_.resize(static_cast<std::size_t>(kVideoWidth) * kVideoHeight);
        if (sameShape) {
            // Only the pieces of the frame that changed are enlarged again.
            const int pieces = PictureScaler::piecesPerRow(frame.width);
            changed_.resize(static_cast<std::size_t>(pieces) * frame.height);
            for (int y = 0; y < frame.height; ++y) {
                std::size_t row = static_cast<std::size_t>(y) * frame.width;
                PictureScaler::markChanges(pendingPicture_.pixels.data() + row, lastPicture_.pixels.data() + row, frame.width,
                                           changed_.data() + static_cast<std::size_t>(y) * pieces);
            }
            scaler_.render(frame, argb_.data(), kVideoWidth, kVideoHeight, kVideoWidth, changed_.data());
            changedRows_.resize(kVideoHeight);
            for (int y = 0; y < kVideoHeight; ++y) changedRows_[y] = scaler_.drawn()[y].from != scaler_.drawn()[y].to;
        } else {
            scaler_.render(frame, argb_.data(), kVideoWidth, kVideoHeight, kVideoWidth);
        }
        bool key = !encodedAny_ || ++sinceKey_ >= kKeyPictures ||
                   pendingRefresh_ - lastKey_ >= std::llround(kKeySeconds * kVideoRefreshHz);
        encoder_->picture(argb_.data(), sameShape ? changedRows_.data() : nullptr, pendingRefresh_, key);
        if (key) lastKey_ = pendingRefresh_, sinceKey_ = 0;
        lastRefresh_ = pendingRefresh_;
        encodedAny_ = true;
        std::swap(lastPicture_, pendingPicture_);
    }

    // The speaker up to `seconds`: whole pieces only, and at the end the last part piece too.
    void renderSound(double seconds, bool toTheEnd) {
        if (!encoder_->hasSound()) return;
        const int64_t until = wave_.samples(seconds);
        while (rendered_ < until) {
            auto count = static_cast<std::size_t>(std::min<int64_t>(kSoundPiece, until - rendered_));
            if (count < kSoundPiece && !toTheEnd) return;
            piece_.resize(count);
            wave_.render(piece_.data(), count);
            encoder_->sound(piece_.data(), count);
            rendered_ += static_cast<int64_t>(count);
        }
    }

    const fs::path file_;
    const VideoSettings settings_;
    AsideFile aside_;
    std::unique_ptr<VideoEncoder> encoder_;
    std::thread thread_;

    // Between the run and the video's thread.
    mutable std::mutex mutex_;
    std::condition_variable work_, room_;
    std::deque<Message> queue_;
    std::size_t waitingPictures_ = 0;
    std::vector<std::vector<uint8_t>> spare_;  // pixel buffers to use again
    bool abort_ = false, done_ = false;
    std::atomic<bool> failed_{false};
    std::string failure_;
    double soundsFrom_ = 0;  // the run's own

    // The video's thread's own.
    Picture pendingPicture_, lastPicture_;
    bool pending_ = false, encodedAny_ = false;
    int64_t pendingRefresh_ = 0, lastRefresh_ = -1, lastKey_ = 0;
    int sinceKey_ = 0;  // pictures since the last key picture
    PictureScaler scaler_;
    std::vector<uint32_t> argb_;
    std::vector<uint8_t> changed_;      // of the frame's pieces
    std::vector<uint8_t> changedRows_;  // of the picture's rows
    SpeakerWave wave_;
    int64_t rendered_ = 0;
    std::vector<int16_t> piece_;
};

class Unwritable : public VideoWriter {
public:
    Unwritable(const fs::path& file, std::string why) : file_(file), why_(std::move(why)) {}
    void picture(const Frame&, double) override {}
    void sound(const Sound&) override {}
    void soundsFrom(double) override {}
    void finish(double, const std::function<void()>&) override { throw VideoError(why_); }
    std::string failure() const override { return why_; }
    const fs::path& file() const override { return file_; }

private:
    fs::path file_;
    std::string why_;
};

}  // namespace

std::unique_ptr<VideoWriter> unwritableVideo(const fs::path& file, const std::string& why) {
    return std::make_unique<Unwritable>(file, why);
}

std::optional<VideoFormat> videoFormatOf(const fs::path& file) {
    std::string extension = lower(file.extension().string());
    if (extension == ".webm") return VideoFormat::webm;
    if (extension == ".mp4") return VideoFormat::mp4;
    if (extension == ".apng") return VideoFormat::apng;
    return std::nullopt;
}

std::unique_ptr<VideoWriter> openVideo(const fs::path& file, const VideoSettings& settings) {
    std::optional<VideoFormat> format = videoFormatOf(file);
    if (!format) throw VideoError("a video's name ends in " + std::string(kVideoExtensions) + ": " + file.string());
    // A write past the file-size limit fails instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    return std::make_unique<Writer>(file, *format, settings);
}
