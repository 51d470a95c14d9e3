// The video's encoders and container through FFmpeg: VP9 and Opus in WebM, H.264 and AAC in MP4, or
// an animated PNG. libswscale turns the pictures into the encoder's colours, libswresample the
// speaker's samples into its rate; the container writes into the open file through our own calls.
#include "platform/video/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/aside.h"
#include "platform/sound/speaker.h"

namespace {

constexpr int kIoBufferBytes = 1 << 16;
// The picture is converted to the encoder's colours in bands of this many rows.
constexpr int kBandRows = 36;
static_assert(kVideoHeight % kBandRows == 0 && kBandRows % 2 == 0);
// The processors this process may run on.
int processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return static_cast<int>(std::thread::hardware_concurrency());
}

using Options = std::initializer_list<std::pair<const char*, const char*>>;

// What each format is made of. The settings keep an encoder well ahead of real time on two
// processors: VP9 in its real-time mode, for screen content, one step short of its fastest speed
// (the fastest costs a fifth more bytes), a block whose prediction leaves next to nothing coded
// as it is (a fifth less time, the same quality); H.264 at a fast preset without pictures held
// back. The qualities keep text sharp: over 40 dB against the picture.
struct FormatChoice {
    const char* container;
    const char* videoCodec;
    AVPixelFormat pixels;
    Options videoOptions;
    const char* audioCodec;  // nullptr: no sound
    int audioRate;
    AVSampleFormat samples;
    int64_t audioBitRate;
    Options containerOptions;
    bool lastDelay = false;  // the container holds the last picture for as long as it is told, not as packets say
};

const FormatChoice& choiceOf(VideoFormat format) {
    static const FormatChoice webm{"webm", "libvpx-vp9", AV_PIX_FMT_YUV420P,
                                   {{"deadline", "realtime"}, {"cpu-used", "7"}, {"row-mt", "1"}, {"tile-columns", "2"},
                                    {"lag-in-frames", "0"}, {"crf", "36"}, {"b", "0"}, {"tune-content", "screen"},
                                    {"static-thresh", "1"}},
                                   "libopus", 48000, AV_SAMPLE_FMT_S16, 32000, {}};
    static const FormatChoice mp4{"mp4", "libx264", AV_PIX_FMT_YUV420P,
                                  {{"preset", "veryfast"}, {"tune", "zerolatency"}, {"crf", "20"}, {"forced-idr", "1"}},
                                  "aac", kSampleRate, AV_SAMPLE_FMT_FLTP, 64000, {{"movflags", "+faststart"}}};
    // An animated PNG plays for ever, as a picture on a page does.
    static const FormatChoice apng{"apng", "apng", AV_PIX_FMT_RGB24, {}, nullptr, 0, AV_SAMPLE_FMT_NONE, 0, {{"plays", "0"}}, true};
    switch (format) {
    case VideoFormat::webm: return webm;
    case VideoFormat::mp4: return mp4;
    case VideoFormat::apng: break;
    }
    return apng;
}

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Throws the failure of an FFmpeg call that returned `code`.
void check(int code, std::string_view what) {
    if (code < 0) throw VideoError(std::string(what) + ": " + avError(code));
}

AVDictionary* dictionary(Options options) {
    AVDictionary* d = nullptr;
    for (auto [name, value] : options) av_dict_set(&d, name, value, 0);
    return d;
}

// The file the container writes into: our own writes at our own position, so that a full disk
// is told as it happens.
struct Output {
    int fd = -1;
    int64_t at = 0;

    static int write(void* opaque, uint8_t* bytes, int count) {
        auto* out = static_cast<Output*>(opaque);
        if (!writeAll(out->fd, std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count)), out->at))
            return AVERROR(errno);
        out->at += count;
        return count;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* out = static_cast<Output*>(opaque);
        struct stat st {};
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE || whence == SEEK_END) {
            if (::fstat(out->fd, &st) != 0) return AVERROR(errno);
            if (whence == AVSEEK_SIZE) return st.st_size;
            return out->at = st.st_size + offset;
        }
        if (whence == SEEK_SET) return out->at = offset;
        if (whence == SEEK_CUR) return out->at += offset;
        return AVERROR(EINVAL);
    }
};

}  // namespace

struct VideoEncoder::Parts {
    const FormatChoice& choice;
    Output output;
    AVFormatContext* container = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVFrame* picture = nullptr;
    SwsContext* colours = nullptr;
    AVPacket* packet = nullptr;
    // A picture's packet waits for the next, which tells how long it is on view.
    AVPacket* heldPicture = nullptr;
    bool holding = false;

    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* soundFrame = nullptr;
    std::vector<uint8_t> samples;  // converted, not yet encoded (one plane: the sound is mono)
    int64_t samplesSent = 0;

    explicit Parts(const FormatChoice& c) : choice(c) {}

    ~Parts() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&picture);
        av_frame_free(&soundFrame);
        av_packet_free(&packet);
        av_packet_free(&heldPicture);
        sws_freeContext(colours);
        swr_free(&resampler);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avformat_free_context(container);
    }

    AVCodecContext* openCodec(const char* name, const std::function<void(AVCodecContext*)>& set, Options options,
                              AVStream*& stream) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (!codec) throw VideoError(std::string("FFmpeg has no encoder ") + name);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        if (!context) throw VideoError("out of memory");
        set(context);
        if (container->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* d = dictionary(options);
        int opened = avcodec_open2(context, codec, &d);
        av_dict_free(&d);
        if (opened < 0) {
            avcodec_free_context(&context);
            check(opened, std::string("cannot start the encoder ") + name);
        }
        stream = avformat_new_stream(container, nullptr);
        if (!stream) throw VideoError("out of memory");
        stream->time_base = context->time_base;
        check(avcodec_parameters_from_context(stream->codecpar, context), "the encoder's parameters");
        return context;
    }

    // Writes the packets the encoder has ready; a picture's waits for the next one's time.
    void drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
            check(got, "encoding");
            if (codec == video) {
                if (holding) writeHeldPicture(packet->pts);
                av_packet_move_ref(heldPicture, packet);
                holding = true;
                continue;
            }
            write(packet, codec, stream);
        }
    }

    void writeHeldPicture(int64_t until) {
        heldPicture->duration = std::max<int64_t>(1, until - heldPicture->pts);
        write(heldPicture, video, videoStream);
        holding = false;
    }

    void write(AVPacket* p, AVCodecContext* codec, AVStream* stream) {
        av_packet_rescale_ts(p, codec->time_base, stream->time_base);
        p->stream_index = stream->index;
        check(av_interleaved_write_frame(container, p), "writing the video");
        if (io->error < 0) check(io->error, "writing the video");
    }

    void sendSound(int count) {
        check(av_frame_make_writable(soundFrame), "the sound");
        soundFrame->nb_samples = count;
        const int bytes = av_get_bytes_per_sample(choice.samples);
        std::memcpy(soundFrame->data[0], samples.data(), static_cast<std::size_t>(count) * bytes);
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(count) * bytes);
        soundFrame->pts = samplesSent;
        samplesSent += count;
        check(avcodec_send_frame(audio, soundFrame), "encoding the sound");
        drain(audio, audioStream);
    }

    // The resampler's output for `count` samples at `from` (none: what it still holds), at most
    // `room` of them, added to the samples waiting; then every whole frame of those is encoded.
    void resample(const uint8_t* from, int count, int room) {
        const int bytes = av_get_bytes_per_sample(choice.samples);
        std::size_t had = samples.size();
        samples.resize(had + static_cast<std::size_t>(room) * bytes);
        uint8_t* out[1] = {samples.data() + had};
        int made = swr_convert(resampler, out, room, from ? &from : nullptr, count);
        check(made, "the sound's rate");
        samples.resize(had + static_cast<std::size_t>(made) * bytes);
        const int frame = soundFrame->nb_samples;
        while (samples.size() >= static_cast<std::size_t>(frame) * bytes) sendSound(frame);
    }
};

VideoEncoder::VideoEncoder(VideoFormat format, int fd, const std::string& readName, int most)
    : parts_(std::make_unique<Parts>(choiceOf(format))) {
    Parts& p = *parts_;
    const FormatChoice& c = p.choice;
    check(avformat_alloc_output_context2(&p.container, nullptr, c.container, readName.c_str()), "the container");
    p.output.fd = fd;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) throw VideoError("out of memory");
    p.io = avio_alloc_context(buffer, kIoBufferBytes, 1, &p.output, nullptr, &Output::write, &Output::seek);
    if (!p.io) {
        av_free(buffer);
        throw VideoError("out of memory");
    }
    p.container->pb = p.io;
    p.container->flags |= AVFMT_FLAG_CUSTOM_IO;
    const int threads = std::clamp(processors(), 1, std::max(1, most));

    p.video = p.openCodec(c.videoCodec, [&](AVCodecContext* v) {
        v->width = kVideoWidth;
        v->height = kVideoHeight;
        v->pix_fmt = c.pixels;
        v->time_base = {1, kVideoRefreshHz};
        v->framerate = {kVideoRefreshHz, 1};
        v->sample_aspect_ratio = {1, 1};
        // Key pictures come when the caller asks; this is only the longest run without one.
        v->gop_size = 600;
        v->max_b_frames = 0;
        v->thread_count = c.pixels == AV_PIX_FMT_RGB24 ? 1 : threads;
        if (c.pixels == AV_PIX_FMT_YUV420P) {
            v->color_range = AVCOL_RANGE_MPEG;
            v->colorspace = AVCOL_SPC_BT709;
            v->color_primaries = AVCOL_PRI_BT709;
            v->color_trc = AVCOL_TRC_BT709;
            // Each colour sample stands for the two by two pixels around it (libswscale's area).
            v->chroma_sample_location = AVCHROMA_LOC_CENTER;
        }
    }, c.videoOptions, p.videoStream);

    p.picture = av_frame_alloc();
    p.packet = av_packet_alloc();
    p.heldPicture = av_packet_alloc();
    if (!p.picture || !p.packet || !p.heldPicture) throw VideoError("out of memory");
    p.picture->format = c.pixels;
    p.picture->width = kVideoWidth;
    p.picture->height = kVideoHeight;
    check(av_frame_get_buffer(p.picture, 0), "a picture");
    if (c.pixels == AV_PIX_FMT_YUV420P) {
        p.colours = sws_getContext(kVideoWidth, kBandRows, AV_PIX_FMT_RGB32, kVideoWidth, kBandRows, c.pixels,
                                   SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        if (!p.colours) throw VideoError("cannot convert the pictures' colours");
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(p.colours, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }

    if (c.audioCodec) {
        p.audio = p.openCodec(c.audioCodec, [&](AVCodecContext* a) {
            a->sample_rate = c.audioRate;
            a->sample_fmt = c.samples;
            av_channel_layout_default(&a->ch_layout, 1);
            a->bit_rate = c.audioBitRate;
            a->time_base = {1, c.audioRate};
        }, {}, p.audioStream);
        AVChannelLayout mono{};
        av_channel_layout_default(&mono, 1);
        check(swr_alloc_set_opts2(&p.resampler, &mono, c.samples, c.audioRate, &mono, AV_SAMPLE_FMT_S16, kSampleRate, 0,
                                  nullptr),
              "the sound's rate");
        check(swr_init(p.resampler), "the sound's rate");
        p.soundFrame = av_frame_alloc();
        if (!p.soundFrame) throw VideoError("out of memory");
        p.soundFrame->format = c.samples;
        p.soundFrame->sample_rate = c.audioRate;
        check(av_channel_layout_copy(&p.soundFrame->ch_layout, &p.audio->ch_layout), "the sound");
        p.soundFrame->nb_samples = p.audio->frame_size > 0 ? p.audio->frame_size : 1024;
        check(av_frame_get_buffer(p.soundFrame, 0), "the sound");
    }

    AVDictionary* d = dictionary(c.containerOptions);
    // What the container opens by itself (an MP4 reading itself back) can only be a file.
    av_dict_set(&d, "protocol_whitelist", "file", 0);
    int headed = avformat_write_header(p.container, &d);
    av_dict_free(&d);
    check(headed, "writing the video");
    if (p.io->error < 0) check(p.io->error, "writing the video");
}

VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::hasSound() const { return parts_->audio != nullptr; }

void VideoEncoder::picture(const uint32_t* argb, const uint8_t* changedRows, int64_t refresh, bool key) {
    Parts& p = *parts_;
    AVFrame* f = p.picture;
    check(av_frame_make_writable(f), "a picture");
    // The picture's colours are made again only in the bands of rows that changed: one band is
    // always converted alike, so an unchanged part of the picture stays the same to the encoder.
    for (int top = 0; top < kVideoHeight; top += kBandRows) {
        const bool changed = !changedRows || std::any_of(changedRows + top, changedRows + top + kBandRows, [](uint8_t c) { return c != 0; });
        if (!changed) continue;
        const uint32_t* band = argb + static_cast<std::size_t>(top) * kVideoWidth;
        if (p.colours) {
            const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(band)};
            const int pitch[1] = {kVideoWidth * 4};
            uint8_t* to[3];
            for (int plane = 0; plane < 3; ++plane)
                to[plane] = f->data[plane] + static_cast<std::ptrdiff_t>(plane == 0 ? top : top / 2) * f->linesize[plane];
            sws_scale(p.colours, from, pitch, 0, kBandRows, to, f->linesize);
            continue;
        }
        // The PNG's own colours: each pixel's red, green and blue, exactly.
        for (int y = top; y < top + kBandRows; ++y) {
            const uint32_t* row = argb + static_cast<std::size_t>(y) * kVideoWidth;
            uint8_t* out = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
            for (int x = 0; x < kVideoWidth; ++x, out += 3) {
                out[0] = static_cast<uint8_t>(row[x] >> 16);
                out[1] = static_cast<uint8_t>(row[x] >> 8);
                out[2] = static_cast<uint8_t>(row[x]);
            }
        }
    }
    f->pts = refresh;
    f->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    check(avcodec_send_frame(p.video, f), "encoding a picture");
    p.drain(p.video, p.videoStream);
}

void VideoEncoder::sound(const int16_t* samples, std::size_t count) {
    Parts& p = *parts_;
    if (!p.audio || count == 0) return;
    const auto in = static_cast<int>(count);
    const int room = swr_get_out_samples(p.resampler, in);
    check(room, "the sound's rate");
    p.resample(reinterpret_cast<const uint8_t*>(samples), in, room);
}

void VideoEncoder::finish(int64_t end) {
    Parts& p = *parts_;
    if (p.audio) {
        const int bytes = av_get_bytes_per_sample(p.choice.samples);
        // What the resampler still holds, then the last short frame.
        if (const int room = swr_get_out_samples(p.resampler, 0); room > 0) p.resample(nullptr, 0, room);
        const int frame = p.soundFrame->nb_samples;
        if (!p.samples.empty()) {
            int left = static_cast<int>(p.samples.size() / bytes);
            // An encoder that takes only whole frames gets the last one filled with silence.
            if (!(p.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
                p.samples.resize(static_cast<std::size_t>(frame) * bytes, 0);
                left = frame;
            }
            p.sendSound(left);
        }
        check(avcodec_send_frame(p.audio, nullptr), "encoding the sound");
        p.drain(p.audio, p.audioStream);
    }
    check(avcodec_send_frame(p.video, nullptr), "encoding a picture");
    p.drain(p.video, p.videoStream);
    if (p.holding) {
        if (p.choice.lastDelay) {
            // At most the longest delay a frame of an animated PNG can say: 65535 seconds.
            int64_t shown = std::clamp<int64_t>(end - p.heldPicture->pts, 1, int64_t{65535} * kVideoRefreshHz);
            check(av_opt_set_q(p.container->priv_data, "final_delay", AVRational{static_cast<int>(shown), kVideoRefreshHz}, 0),
                  "the last picture's time");
        }
        p.writeHeldPicture(end);
    }
    check(av_write_trailer(p.container), "writing the video");
    avio_flush(p.io);
    if (p.io->error < 0) check(p.io->error, "writing the video");
}
