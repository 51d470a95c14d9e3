// The video's encoders and container through FFmpeg's libraries: pictures in and sound in, packets
// out into a file that is already open. Used by the video's own thread (video.cpp) only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/video/video.h"

class VideoEncoder {
public:
    // Encodes into the open file `fd`, which the container may read back under the name `readName`
    // (an MP4 puts its index in front once the pictures are written), with at most `threads`
    // threads of its own. Throws VideoError.
    VideoEncoder(VideoFormat format, int fd, const std::string& readName, int threads);
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // A picture of kVideoWidth x kVideoHeight ARGB pixels, on view from display refresh `refresh`
    // (of kVideoRefreshHz a second) to the next picture's. `key`: a picture a player can start at.
    // `changedRows` (a flag a row) tells the rows that differ from the picture before; all do
    // without it.
    void picture(const uint32_t* argb, const uint8_t* changedRows, int64_t refresh, bool key);
    // The speaker's next samples, 44100 a second, mono. A format without sound takes none.
    void sound(const int16_t* samples, std::size_t count);
    bool hasSound() const;
    // Ends the last picture at refresh `end` and writes the container's end.
    void finish(int64_t end);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
