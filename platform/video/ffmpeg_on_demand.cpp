// Each FFmpeg function the video calls, defined here and going on to the library's own, which
// loadFfmpeg opens when the first video is opened (see ffmpeg_on_demand.h).
#include "platform/video/ffmpeg_on_demand.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/video/video.h"

namespace {

// The libraries by the major versions of the headers the suite was built with, in the order they
// depend on one another.
enum Library { avutil, swresample, avcodec, avformat, swscale, kLibraries };
// AV_STRINGIFY turns the header's version macro into text, and the compiler joins the two
// literals: a major of 59 would give "libavutil.so.59". Library values index this table, so its
// rows must stay in the enum's order.
const char* const kLibraryNames[kLibraries] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
};

// The dlopen handles, indexed by Library and null until loaded. They are filled only inside
// loadFfmpeg's call_once and never closed here, so the function pointers the forwarders keep stay
// valid.
void* libraries[kLibraries] = {};
// Besides running the load once, call_once makes a second thread wait for a load in progress and
// then see its results, so libraries and loadError need no lock of their own.
std::once_flag loaded;
// Empty as long as nothing has failed. It is written only during the one load and keeps the reason
// for every later caller.
std::string loadError;

// Finds the address of one function for the forwarders below, which cast it to its real type.
// Throws VideoError if the libraries cannot be loaded or the library lacks the function.
void* ffmpegFunction(Library library, const char* name) {
    // Any forwarder may be the first FFmpeg call of the run, so the handles are made sure of here;
    // once loaded, this costs little more than a check of the flag.
    loadFfmpeg();
    // Asking by handle searches that library and those it depends on, so the answer is the
    // library's own function and not the forwarder of the same name in this program.
    void* function = dlsym(libraries[library], name);
    if (!function) throw VideoError(std::string(kLibraryNames[library]) + " has no " + name);
    return function;
}

}  // namespace

// Loads on the first call; later calls only repeat the outcome, returning at once after a success
// or throwing the same error after a failure.
void loadFfmpeg() {
    // A failure is noted in loadError rather than thrown from the lambda: an exception would leave
    // the flag unset, and the next call would load all over again.
    std::call_once(loaded, [] {
        // Goes in the enum's order, so a missing libavutil is told under its own name and not as a
        // failure of a library that needs it. The first failure fills loadError, which ends the
        // loop.
        for (int i = 0; i < kLibraries && loadError.empty(); ++i) {
            // RTLD_NOW resolves the library's functions at once, so an unresolved one fails here
            // and not in the middle of a video. RTLD_LOCAL keeps its names out of the global
            // scope; they are reached through the handle.
            libraries[i] = dlopen(kLibraryNames[i], RTLD_NOW | RTLD_LOCAL);
            if (libraries[i]) continue;
            // Read straight after the failed dlopen, since dlerror tells only the latest failure
            // and forgets it once asked; it may return null, which leaves out the bracketed
            // reason.
            const char* why = dlerror();
            loadError = std::string("cannot load ") + kLibraryNames[i] + (why ? std::string(" (") + why + ")" : std::string());
        }
        // After a failure the handle used below may still be null, so no lookup is tried.
        if (!loadError.empty()) return;
        // Errors only: the encoders' notes on what they found would go to a person's terminal.
        auto setLevel = reinterpret_cast<decltype(&av_log_set_level)>(dlsym(libraries[avutil], "av_log_set_level"));
        // Called through its own pointer: ffmpegFunction would enter loadFfmpeg again while this
        // call_once is still running, and wait for itself. A library without this function is no
        // failure; its log level just stays as it was.
        if (setLevel) setLevel(AV_LOG_ERROR);
    });
    // Outside the call_once, so the caller that loaded and every one after it get the error alike.
    if (!loadError.empty()) throw VideoError(loadError);
}

// Defines a function under the header's own name and C linkage, so the video's code calls FFmpeg
// as usual without linking to it. decltype takes the type from that name, and a signature that
// conflicts with the header's does not compile. The static pointer is looked up on the first call,
// once even among threads, and used directly afterwards; if the lookup throws, it stays unset and
// the next call tries again. `arguments` brings its own brackets: av_free becomes `return real
// (memory);`, which C++ allows for a void result too.
#define FFMPEG_FORWARD(library, result, name, parameters, arguments)                              \
    extern "C" result name parameters {                                                           \
        static const auto real = reinterpret_cast<decltype(&name)>(ffmpegFunction(library, #name)); \
        return real arguments;                                                                    \
    }

// libavutil: errors, options, memory, frames and sound layouts.
FFMPEG_FORWARD(avutil, int, av_strerror, (int error, char* text, size_t size), (error, text, size))
FFMPEG_FORWARD(avutil, int, av_dict_set, (AVDictionary * *d, const char* key, const char* value, int flags),
               (d, key, value, flags))
FFMPEG_FORWARD(avutil, void, av_dict_free, (AVDictionary * *d), (d))
FFMPEG_FORWARD(avutil, int, av_opt_set_q, (void* object, const char* name, AVRational value, int flags),
               (object, name, value, flags))
FFMPEG_FORWARD(avutil, void*, av_malloc, (size_t size), (size))
FFMPEG_FORWARD(avutil, void, av_free, (void* memory), (memory))
FFMPEG_FORWARD(avutil, void, av_freep, (void* pointer), (pointer))
FFMPEG_FORWARD(avutil, AVFrame*, av_frame_alloc, (void), ())
FFMPEG_FORWARD(avutil, void, av_frame_free, (AVFrame * *frame), (frame))
FFMPEG_FORWARD(avutil, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
FFMPEG_FORWARD(avutil, int, av_frame_make_writable, (AVFrame * frame), (frame))
FFMPEG_FORWARD(avutil, void, av_channel_layout_default, (AVChannelLayout * layout, int channels), (layout, channels))
FFMPEG_FORWARD(avutil, int, av_channel_layout_copy, (AVChannelLayout * to, const AVChannelLayout* from), (to, from))
FFMPEG_FORWARD(avutil, int, av_get_bytes_per_sample, (enum AVSampleFormat format), (format))

// libavcodec: the encoders and their packets.
FFMPEG_FORWARD(avcodec, const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name))
FFMPEG_FORWARD(avcodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
FFMPEG_FORWARD(avcodec, int, avcodec_open2, (AVCodecContext * context, const AVCodec* codec, AVDictionary** options),
               (context, codec, options))
FFMPEG_FORWARD(avcodec, void, avcodec_free_context, (AVCodecContext * *context), (context))
FFMPEG_FORWARD(avcodec, int, avcodec_parameters_from_context, (AVCodecParameters * parameters, const AVCodecContext* context),
               (parameters, context))
FFMPEG_FORWARD(avcodec, int, avcodec_send_frame, (AVCodecContext * context, const AVFrame* frame), (context, frame))
FFMPEG_FORWARD(avcodec, int, avcodec_receive_packet, (AVCodecContext * context, AVPacket* packet), (context, packet))
FFMPEG_FORWARD(avcodec, AVPacket*, av_packet_alloc, (void), ())
FFMPEG_FORWARD(avcodec, void, av_packet_free, (AVPacket * *packet), (packet))
FFMPEG_FORWARD(avcodec, void, av_packet_move_ref, (AVPacket * to, AVPacket* from), (to, from))
FFMPEG_FORWARD(avcodec, void, av_packet_rescale_ts, (AVPacket * packet, AVRational from, AVRational to), (packet, from, to))

// libavformat: the container and the file it writes through.
FFMPEG_FORWARD(avformat, int, avformat_alloc_output_context2,
               (AVFormatContext * *context, const AVOutputFormat* format, const char* formatName, const char* fileName),
               (context, format, formatName, fileName))
FFMPEG_FORWARD(avformat, void, avformat_free_context, (AVFormatContext * context), (context))
FFMPEG_FORWARD(avformat, AVStream*, avformat_new_stream, (AVFormatContext * context, const AVCodec* codec), (context, codec))
FFMPEG_FORWARD(avformat, int, avformat_write_header, (AVFormatContext * context, AVDictionary** options), (context, options))
FFMPEG_FORWARD(avformat, int, av_interleaved_write_frame, (AVFormatContext * context, AVPacket* packet), (context, packet))
FFMPEG_FORWARD(avformat, int, av_write_trailer, (AVFormatContext * context), (context))
FFMPEG_FORWARD(avformat, AVIOContext*, avio_alloc_context,
               (unsigned char* buffer, int size, int writable, void* opaque, int (*read)(void*, uint8_t*, int),
                int (*write)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int)),
               (buffer, size, writable, opaque, read, write, seek))
FFMPEG_FORWARD(avformat, void, avio_context_free, (AVIOContext * *context), (context))
FFMPEG_FORWARD(avformat, void, avio_flush, (AVIOContext * context), (context))

// libswscale: the pictures' colours.
FFMPEG_FORWARD(swscale, SwsContext*, sws_getContext,
               (int fromWidth, int fromHeight, enum AVPixelFormat from, int toWidth, int toHeight, enum AVPixelFormat to,
                int flags, SwsFilter* fromFilter, SwsFilter* toFilter, const double* parameters),
               (fromWidth, fromHeight, from, toWidth, toHeight, to, flags, fromFilter, toFilter, parameters))
FFMPEG_FORWARD(swscale, void, sws_freeContext, (SwsContext * context), (context))
FFMPEG_FORWARD(swscale, int, sws_scale,
               (SwsContext * context, const uint8_t* const from[], const int fromPitch[], int fromRow, int rows,
                uint8_t* const to[], const int toPitch[]),
               (context, from, fromPitch, fromRow, rows, to, toPitch))
FFMPEG_FORWARD(swscale, const int*, sws_getCoefficients, (int colourSpace), (colourSpace))
FFMPEG_FORWARD(swscale, int, sws_setColorspaceDetails,
               (SwsContext * context, const int fromTable[4], int fromRange, const int toTable[4], int toRange,
                int brightness, int contrast, int saturation),
               (context, fromTable, fromRange, toTable, toRange, brightness, contrast, saturation))

// libswresample: the sound's rate.
FFMPEG_FORWARD(swresample, int, swr_alloc_set_opts2,
               (SwrContext * *context, AVChannelLayout* toLayout, enum AVSampleFormat toFormat, int toRate,
                AVChannelLayout* fromLayout, enum AVSampleFormat fromFormat, int fromRate, int logOffset, void* logContext),
               (context, toLayout, toFormat, toRate, fromLayout, fromFormat, fromRate, logOffset, logContext))
FFMPEG_FORWARD(swresample, int, swr_init, (SwrContext * context), (context))
FFMPEG_FORWARD(swresample, void, swr_free, (SwrContext * *context), (context))
FFMPEG_FORWARD(swresample, int, swr_get_out_samples, (SwrContext * context, int in), (context, in))
FFMPEG_FORWARD(swresample, int, swr_convert,
               (SwrContext * context, uint8_t** to, int toCount, const uint8_t** from, int fromCount),
               (context, to, toCount, from, fromCount))
