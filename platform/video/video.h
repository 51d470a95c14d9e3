// A run as a video: the pictures the screen shows, each from the moment it comes on view, and the
// speaker's sound, encoded on a thread of its own into WebM (VP9 and Opus), MP4 (H.264 and AAC) or
// an animated PNG, and put in place whole when it ends. FFmpeg's libraries do the encoding; they
// are loaded when the first video is opened (ffmpeg_on_demand.h), so that a run without a video
// never loads them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/backend.h"

enum class VideoFormat { webm, mp4, apng };

// The format a file's name asks for by its extension, in any case; none for another extension.
std::optional<VideoFormat> videoFormatOf(const std::filesystem::path& file);
// The extensions a video may have, for messages.
inline constexpr const char* kVideoExtensions = ".webm, .mp4 or .apng";

// Every video is this size: twice the widest mode's 720 pixels across (the text mode's), in the
// window's 4:3 shape, so that each pixel of every mode covers at least two by two of the video's
// and the colour that the video keeps for each two by two block loses no pixel's own. The window's
// enlargement (PictureScaler) draws it.
inline constexpr int kVideoWidth = 1440;
inline constexpr int kVideoHeight = 1080;
// The most pictures a second a video holds, the display's: of the pictures within one refresh,
// the last.
inline constexpr int kVideoRefreshHz = 60;

// A video that cannot be opened or written, or was not finished in time: the reason.
struct VideoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct VideoSettings {
    // A run in real time (a window) must never wait for the encoder: when it falls behind, the
    // pictures waiting are replaced by the newest. A headless run waits instead, and keeps them all.
    bool realTime = false;
    // Put in place flushed to the disk (a person's file), or only whole (a result of a run, which
    // the next run writes again).
    bool durable = false;
    // The speaker's loudness, of the full 16-bit range.
    double volume = 0.25;
    // The encoder's threads at most (fewer on a machine with fewer processors): a headless run
    // takes as many as VP9's four tile columns and H.264's slices gain from; a window needs only
    // enough for the display's pace.
    int threads = 8;
};

class VideoWriter {
public:
    virtual ~VideoWriter() = default;  // a video not finished is dropped: its file is not made
    // The picture on view from `seconds` (from the video's start; never earlier than the last).
    virtual void picture(const Frame& frame, double seconds) = 0;
    // A sound of the speaker, its times from the video's start; sounds come in time order.
    virtual void sound(const Sound& sound) = 0;
    // Every sound still to come starts at `seconds` or later: the sound up to there is complete.
    virtual void soundsFrom(double seconds) = 0;
    // Ends the video at `seconds` (the last picture held until then, the sound running to there)
    // and puts the file in place. `inTime` is called now and then while the encoder finishes, and
    // throws to give up: the file is then not made and its exception goes on. Throws VideoError
    // when the video could not be written; either way no part of it is left.
    virtual void finish(double seconds, const std::function<void()>& inTime = {}) = 0;
    // Why the video can no longer be written (a full disk), "" while it can; a video that failed
    // takes no more pictures.
    virtual std::string failure() const = 0;
    virtual const std::filesystem::path& file() const = 0;
};

// Opens a video of `file`'s format (videoFormatOf) beside its name, making its folder when missing.
// Throws VideoError when the file cannot be made, or (unless `realTime`, when the video's thread
// loads them and failure() tells) FFmpeg's libraries cannot be loaded or the format's encoders
// are missing.
std::unique_ptr<VideoWriter> openVideo(const std::filesystem::path& file, const VideoSettings& settings = {});
// A video of `file` that could not be opened: it takes nothing, and its finish throws VideoError
// with `why`, so that it fails where a video that could not be written would.
std::unique_ptr<VideoWriter> unwritableVideo(const std::filesystem::path& file, const std::string& why);
