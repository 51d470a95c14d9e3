// A run as a video, decoded by FFmpeg's own command-line tools: the launcher's list, then a game
// of hangman lost in five misses. At each snap's time the video shows the snap's picture as the
// window enlarges it (exactly in an animated PNG, within 40 dB in WebM and MP4); the video lasts
// as long as the run, within one display refresh; and its sound holds the run's tones at their
// times and frequencies. FFmpeg's libraries are loaded only by a run that asks for a video.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/harness/harness.h"
#include "tests/harness/video_pictures.h"
#include "tools/suite/launcher.h"

namespace {

namespace fs = std::filesystem;

// Runs a command with `args` (no shell; the first found on the PATH) and gives what it wrote to
// standard output; its exit status goes to `status`. `setUp` runs in the child before it starts.
std::string output(std::vector<std::string> args, int* status = nullptr, const std::function<void()>& setUp = {}) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (setUp) setUp();
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string text;
    char buf[1 << 16];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return text;
}

bool haveFfmpeg() {
    int a = -1, b = -1;
    output({"ffmpeg", "-version"}, &a);
    output({"ffprobe", "-version"}, &b);
    return a == 0 && b == 0;
}

// The numbers of the last line of ffprobe's lines that holds any ("0.5,0.25"), or one from each
// line when `eachLine`.
std::vector<double> numbers(const std::string& text, bool eachLine = false) {
    std::vector<double> all, line;
    std::istringstream in(text);
    std::string row, value;
    while (std::getline(in, row)) {
        line.clear();
        std::istringstream values(row);
        while (std::getline(values, value, ','))
            if (!value.empty() && value != "N/A" && (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '-'))
                line.push_back(std::strtod(value.c_str(), nullptr));
        if (line.empty()) continue;
        if (eachLine) all.push_back(line[0]);
        else all = line;
    }
    return all;
}

// When each picture of the video comes on view.
std::vector<double> pictureTimes(const fs::path& video) {
    return numbers(output({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "frame=best_effort_timestamp_time", "-of", "csv=p=0", video.string()}),
                   true);
}

// When the video ends: where its container says, else (an animated PNG) where its last
// picture's delay ends.
double endOf(const fs::path& video) {
    std::vector<double> span = numbers(output({"ffprobe", "-v", "error", "-show_entries", "format=start_time,duration",
                                               "-of", "csv=p=0", video.string()}));
    if (span.size() == 2) return span[0] + span[1];
    std::vector<double> last = numbers(output({"ffprobe", "-v", "error", "-show_entries", "packet=pts_time,duration_time",
                                               "-of", "csv=p=0", video.string()}));
    return last.size() == 2 ? last[0] + last[1] : 0;
}

// Picture `index` of the video, decoded as `pixels` (rgb24 or yuv420p) without any conversion
// of FFmpeg's on the way.
std::string decodedPicture(const fs::path& video, std::size_t index, const char* pixels) {
    return output({"ffmpeg", "-v", "error", "-i", video.string(), "-vf", "select=eq(n\\," + std::to_string(index) + ")",
                   "-fps_mode", "passthrough", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", pixels, "-"});
}

// The video's sound as 44100 mono samples.
std::vector<int16_t> decodedSound(const fs::path& video) {
    std::string bytes = output({"ffmpeg", "-v", "error", "-i", video.string(), "-vn", "-ac", "1", "-ar", "44100", "-f",
                                "s16le", "-"});
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The frequency with the most power in samples [from, to) seconds: the peak of a Hann-windowed
// spectrum, padded to a fine grid of frequencies (a few hundredths of a hertz apart with the
// parabola through the peak and its neighbours).
double strongestHz(const std::vector<int16_t>& samples, double from, double to) {
    constexpr double kRate = 44100;
    auto first = static_cast<std::size_t>(from * kRate), last = std::min(samples.size(), static_cast<std::size_t>(to * kRate));
    if (last <= first + 100) return 0;
    const std::size_t n = last - first;
    std::size_t size = 1;
    while (size < 4 * n) size *= 2;
    std::vector<std::complex<double>> x(size);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = samples[first + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n - 1)));
    // An iterative radix-2 transform.
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t length = 2; length <= size; length <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(length));
        for (std::size_t start = 0; start < size; start += length) {
            std::complex<double> w = 1;
            for (std::size_t k = 0; k < length / 2; ++k, w *= turn) {
                std::complex<double> a = x[start + k], b = x[start + k + length / 2] * w;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
            }
        }
    }
    std::size_t peak = 1;
    for (std::size_t k = 1; k < size / 2; ++k)
        if (std::norm(x[k]) > std::norm(x[peak])) peak = k;
    double a = std::abs(x[peak - 1]), b = std::abs(x[peak]), c = std::abs(x[peak + 1]);
    double shift = a - 2 * b + c != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
    return (static_cast<double>(peak) + shift) * kRate / static_cast<double>(size);
}

// When the sound in [from, to) seconds first reaches a quarter of its loudest there.
double onset(const std::vector<int16_t>& samples, double from, double to) {
    auto first = static_cast<std::size_t>(std::max(0.0, from) * 44100), last = std::min(samples.size(), static_cast<std::size_t>(to * 44100));
    int loudest = 0;
    for (std::size_t i = first; i < last; ++i) loudest = std::max(loudest, std::abs(int{samples[i]}));
    for (std::size_t i = first; i < last; ++i)
        if (loudest > 0 && std::abs(int{samples[i]}) * 4 >= loudest) return static_cast<double>(i) / 44100;
    return -1;
}

double field(const std::string& event, const std::string& name) {
    auto at = event.find("\"" + name + "\":");
    return at == std::string::npos ? -1 : std::strtod(event.c_str() + at + name.size() + 3, nullptr);
}

// The launcher's list, hangman started from it and lost in five misses (its closing tune), and
// back to the list: a snap on each screen once it has stood for a while, and a moment after it
// before the next key, so that the screen the video shows at the snap's time stood before and
// after it.
const std::string kSession = script({
    "wait Vješala", "sleep 0.5", "snap list", "sleep 0.1", "type h", "key enter",
    "wait otipkajte", "sleep 0.5", "snap start", "sleep 0.1", "line 12",
    "wait UPI", "line x", "sleep 0.5", "snap miss1", "sleep 0.1", "line zz", "line K", "line q", "line w",
    "wait OBJESILI", "sleep 0.1", "snap lost", "wait za kraj", "type k",
    "wait Vješala", "sleep 0.5", "snap back", "sleep 0.1", "key esc",
});
const char* const kSnaps[] = {"list", "start", "miss1", "lost", "back"};

struct Format {
    const char* extension;
    bool lossless;  // an animated PNG: every pixel exact, and no sound
};
const Format kFormats[] = {{".apng", true}, {".webm", false}, {".mp4", false}};
const Format kSoundFormats[] = {{".webm", false}, {".mp4", false}};
void PrintTo(const Format& format, std::ostream* out) { *out << format.extension; }
std::string formatName(const testing::TestParamInfo<Format>& info) { return info.param.extension + 1; }

class VideoOfARun : public testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        if (!haveFfmpeg()) GTEST_SKIP() << "needs ffmpeg and ffprobe (package ffmpeg; scripts/setup.sh installs it)";
    }
    fs::path record(const TempDir& dir) {
        fs::path video = dir / (std::string("run") + GetParam().extension);
        HeadlessOptions options;
        options.out = dir / "out";
        options.video = openVideo(video);
        run_ = std::make_unique<ProgramRun>(launcher, kSession, options);
        return video;
    }
    std::unique_ptr<ProgramRun> run_;
};

TEST_P(VideoOfARun, ShowsEachSnapAtItsTimeAndLastsAsLongAsTheRun) {
    TempDir dir;
    fs::path video = record(dir);
    ASSERT_TRUE(fs::exists(video)) << "the video is written with the results";
    EXPECT_NE(dir.read("out/results.json").find(video.string()), std::string::npos) << "the run's list names its video";
    std::vector<double> times = pictureTimes(video);
    ASSERT_FALSE(times.empty());
    EXPECT_LT(times.size(), 400u) << "a picture for each change, not one for every refresh";
    for (const char* name : kSnaps) {
        const ScreenShot& snap = run_->snap(name);
        std::size_t index = 0;
        while (index + 1 < times.size() && times[index + 1] <= snap.seconds) ++index;
        std::vector<uint32_t> picture = enlarged(snap);
        if (GetParam().lossless) {
            EXPECT_TRUE(decodedPicture(video, index, "rgb24") == rgb(picture))
                << "the picture at " << snap.seconds << " s is snap " << name << "'s, pixel for pixel";
        } else {
            EXPECT_GE(psnr(decodedPicture(video, index, "yuv420p"), yuv(picture)), 40.0)
                << "the picture at " << snap.seconds << " s is snap " << name << "'s";
        }
    }
    EXPECT_NEAR(endOf(video), run_->result().seconds, 1.0 / 60) << "the video lasts as long as the run";
    if (std::string(GetParam().extension) == ".mp4") {
        std::string bytes = dir.read(video.filename().string());
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << "the index comes first, so that a phone plays it as it loads";
    }
}

// The formats with sound.
class SoundOfARun : public VideoOfARun {};

TEST_P(SoundOfARun, SoundsEachToneAtItsTimeAndFrequency) {
    TempDir dir;
    fs::path video = record(dir);
    std::vector<int16_t> sound = decodedSound(video);
    std::vector<std::string> tones = run_->events("tone");
    ASSERT_GE(tones.size(), 10u);
    double silentFrom = 0;
    int afterSilence = 0;
    for (const std::string& tone : tones) {
        double t = field(tone, "t"), hz = field(tone, "hz"), seconds = field(tone, "seconds");
        // The middle of the sounding part (a note is silent for its last eighth).
        double heard = strongestHz(sound, t + seconds * 0.1, t + seconds * 0.8);
        EXPECT_NEAR(heard, hz, hz * 0.01) << tone;
        // A tone after a silence starts where the silence ends.
        if (t > silentFrom + 0.05) {
            ++afterSilence;
            EXPECT_NEAR(onset(sound, t - 0.05, t + 0.05), t, 0.003) << tone;
        }
        silentFrom = t + seconds;
    }
    EXPECT_GE(afterSilence, 2) << "the first misses' beeps follow silences";
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoOfARun, testing::ValuesIn(kFormats), formatName);
INSTANTIATE_TEST_SUITE_P(Formats, SoundOfARun, testing::ValuesIn(kSoundFormats), formatName);

// The libraries stay out of a process until a video asks for them.
bool ffmpegLoaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libavcodec.so") != std::string::npos) return true;
    return false;
}

TEST(Video, FfmpegIsLoadedOnlyByARunWithAVideo) {
    TempDir dir;
    HeadlessOptions options;
    options.out = dir / "out";
    ProgramRun plain(launcher, script({"wait Vješala", "key esc"}), options);
    EXPECT_FALSE(ffmpegLoaded()) << "a run without a video loads no FFmpeg";
    options.video = openVideo(dir / "run.webm");
    ProgramRun filmed(launcher, script({"wait Vješala", "key esc"}), options);
    EXPECT_TRUE(ffmpegLoaded());
    EXPECT_TRUE(fs::exists(dir / "run.webm"));
}

// The README's picture is made by a script in the tree: it still runs to its end, and the video
// it makes moves and ends on the run's last screen.
TEST(Video, TheReadmesScriptRunsThroughToItsPicture) {
    if (!haveFfmpeg()) GTEST_SKIP() << "needs ffmpeg";
    TempDir dir;
    std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/doc/readme_run.txt");
    std::stringstream steps;
    steps << in.rdbuf();
    HeadlessOptions options;
    options.out = dir / "out";
    options.video = openVideo(dir / "suite.apng");
    ProgramRun run(launcher, steps.str(), options);
    EXPECT_EQ(run.result().exitStatus, 0) << run.message();
    EXPECT_EQ(run.how(), RunOutcome::ended) << "Esc ends the launcher at the script's end";
    std::vector<double> times = pictureTimes(dir / "suite.apng");
    ASSERT_GE(times.size(), 10u) << "the picture moves";
    EXPECT_TRUE(decodedPicture(dir / "suite.apng", times.size() - 1, "rgb24") == rgb(enlarged(run.result().screen)));
}

// ---------------------------------------------------------------- A video that cannot be written
// The `suite` command as a person runs it: a video is whole or not there, and the command says so.
int suite(std::vector<std::string> args, std::string* errors = nullptr, const std::function<void()>& setUp = {}) {
    args.insert(args.begin(), std::string(SUITE_BINARY_DIR) + "/bin/suite");
    int status = -1;
    TempDir said;
    output(std::move(args), &status, [&] {
        if (std::freopen((said / "stderr").c_str(), "w", stderr) == nullptr) _exit(126);
        if (setUp) setUp();
    });
    if (errors) *errors = said.read("stderr");
    return status;
}

TEST(Video, ANameOfNoVideoFormatIsABadArgument) {
    TempDir dir;
    std::string errors;
    EXPECT_EQ(suite({"hangman", "--headless", "--out", dir / "out", "--video", dir / "run.avi"}, &errors), 2);
    EXPECT_NE(errors.find(".webm, .mp4 or .apng"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(dir / "out")) << "nothing is run";
    EXPECT_EQ(suite({"hangman", "--video", dir / "run.webm"}, &errors), 2) << "a video is of a headless run";
}

TEST(Video, AFolderThatCannotBeWrittenLeavesTheVideoOutAndTheRestIn) {
    if (!haveFfmpeg()) GTEST_SKIP() << "needs ffmpeg";
    TempDir dir;
    dir.write("file", "a file, where the video's folder would be");
    std::string errors;
    EXPECT_EQ(suite({"hangman", "--headless", "--out", dir / "out", "--video", dir / "file/run.webm"}, &errors), 5);
    EXPECT_NE(errors.find("file/run.webm"), std::string::npos) << "the message names the video: " << errors;
    EXPECT_TRUE(fs::exists(dir / "out" / "screen.png")) << "the other results are written";
    EXPECT_EQ(dir.read("file"), "a file, where the video's folder would be");
}

// The file-size limit stands in for a full disk: room for the small results, none for the video.
TEST(Video, OnAFullDiskIsWholeOrNotThere) {
    if (!haveFfmpeg()) GTEST_SKIP() << "needs ffmpeg";
    TempDir dir;
    fs::create_directories(dir / "videos");
    dir.write("videos/run.webm", "an older run's video");
    std::string errors;
    int status = suite({"ripple", "--headless", "--out", dir / "out", "--video", dir / "videos/run.webm", "--max-seconds", "2"},
                       &errors, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{32 << 10, 32 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(status, 5) << errors;
    EXPECT_NE(errors.find("run.webm"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(dir / "videos/run.webm")) << "neither a cut video nor an older one stays";
    EXPECT_EQ(hiddenFiles(dir / "videos"), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(dir / "out" / "screen.txt")) << "a small result still goes out whole";
}

// A video is part of the results: their time runs out with the run's real-time limit.
TEST(Video, EndsWithTheRealTimeLimitWholeOrNotThere) {
    if (!haveFfmpeg()) GTEST_SKIP() << "needs ffmpeg";
    TempDir dir;
    auto start = std::chrono::steady_clock::now();
    // No script: the animation runs for the whole virtual hour, far longer than a second allows.
    int status = suite({"ripple", "--headless", "--out", dir / "out", "--video", dir / "run.webm", "--max-real-seconds", "1"});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.5);
    // A run the limit stops fails (3); a video not written whole says so instead (5).
    EXPECT_TRUE(status == 3 || status == 5) << status;
    if (fs::exists(dir / "run.webm")) {
        EXPECT_EQ(status, 3);
        EXPECT_GT(endOf(dir / "run.webm"), 0.5) << "a video that is there plays to its end";
    } else {
        EXPECT_EQ(status, 5) << "a video that is not written is a failure";
    }
    EXPECT_EQ(hiddenFiles(dir.path()), std::vector<std::string>{});
}

}  // namespace
