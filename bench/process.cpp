// Whole headless processes, as a user or a test waits for them: `suite NAME --headless --script
// FILE --out DIR` started, run and its result files written, until it has exited. The counter
// x_real_time is the run's virtual seconds (the last event's time) over the process's wall time;
// a run with a video counts its size, video_kb and video_kb_per_minute of the run's length.
//
// Every iteration also starts and ends `suite --version`, which loads the same binary and does
// nothing else; start_ms is that, and x_real_time_past_start the same session without it: the part
// of the time that is the run and its results rather than loading the process.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Exit {
    int status = -1;
    double wallSeconds = 0, cpuSeconds = 0;
};

// Runs the suite command with `args`, its output to /dev/null, and waits for it.
Exit runSuite(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    std::string program = SUITE_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Exit exit;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) exit.status = WEXITSTATUS(status);
        exit.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    exit.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return exit;
}

// The virtual time of the run's last event ("end"), from its events.jsonl.
double lastEventTime(const fs::path& events) {
    std::ifstream in(events);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    auto at = last.find("\"t\":");
    return at == std::string::npos ? 0 : std::strtod(last.c_str() + at + 4, nullptr);
}

// One session run as a user runs it: with `script` (none: no key is pressed), stopped after
// `maxSeconds` of virtual time when given, and written as a video of the extension `video` too
// when given, whose size is then counted.
void wholeProcess(benchmark::State& state, const char* name, const char* script, const char* video = nullptr,
                  const char* maxSeconds = nullptr) {
    fs::path out = fs::temp_directory_path() / ("suite-process-bench-" + std::to_string(getpid()));
    std::vector<std::string> args = {name, "--headless", "--out", out.string(), "--clock", "01-15-2027 08:00:00"};
    if (script) args.insert(args.end(), {"--script", std::string(SUITE_SOURCE_DIR "/") + script});
    if (maxSeconds) args.insert(args.end(), {"--max-seconds", maxSeconds});
    fs::path videoFile = video ? out / (std::string("run") + video) : fs::path();
    if (video) args.insert(args.end(), {"--video", videoFile.string()});
    double virtualSeconds = 0, wallSeconds = 0, cpuSeconds = 0, startSeconds = 0, videoBytes = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        Exit version = runSuite({"--version"});
        Exit run = runSuite(args);
        state.SetIterationTime(run.wallSeconds);
        if (run.status != 0 || version.status != 0) {
            state.SkipWithError(("the suite command exited with " + std::to_string(run.status)).c_str());
            break;
        }
        wallSeconds += run.wallSeconds;
        cpuSeconds += run.cpuSeconds;
        startSeconds += version.wallSeconds;
        virtualSeconds += lastEventTime(out / "events.jsonl");
        std::error_code ec;
        if (video) videoBytes += static_cast<double>(fs::file_size(videoFile, ec));
    }
    fs::remove_all(out);
    const auto n = static_cast<double>(state.iterations());
    if (n == 0 || wallSeconds == 0) return;
    state.counters["virtual_s"] = virtualSeconds / n;
    state.counters["cpu_ms"] = cpuSeconds / n * 1000;
    state.counters["start_ms"] = startSeconds / n * 1000;
    state.counters["x_real_time"] = virtualSeconds / wallSeconds;
    state.counters["x_real_time_past_start"] =
        wallSeconds > startSeconds ? virtualSeconds / (wallSeconds - startSeconds) : 0;
    if (video) {
        state.counters["video_kb"] = videoBytes / n / 1000;
        state.counters["video_kb_per_minute"] = virtualSeconds > 0 ? videoBytes / 1000 / (virtualSeconds / 60) : 0;
    }
}

// meter-report's reading period with a picture after every entry of its first screen: 21 snaps.
void meterReportWith21Snaps(benchmark::State& state) {
    wholeProcess(state, "meter-report", "bench/meter_report_snaps.txt");
}
BENCHMARK(meterReportWith21Snaps)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same reading period with its four snaps.
void meterReportSession(benchmark::State& state) {
    wholeProcess(state, "meter-report", "programs/meter-report/session.txt");
}
BENCHMARK(meterReportSession)->UseManualTime()->Unit(benchmark::kMillisecond);

// The 21-snap reading period again, written as a WebM video as it runs, and as an MP4 and an
// animated PNG.
void meterReportAsWebm(benchmark::State& state) {
    wholeProcess(state, "meter-report", "bench/meter_report_snaps.txt", ".webm");
}
BENCHMARK(meterReportAsWebm)->UseManualTime()->Unit(benchmark::kMillisecond);
void meterReportAsMp4(benchmark::State& state) {
    wholeProcess(state, "meter-report", "bench/meter_report_snaps.txt", ".mp4");
}
BENCHMARK(meterReportAsMp4)->UseManualTime()->Unit(benchmark::kMillisecond);
void meterReportAsApng(benchmark::State& state) {
    wholeProcess(state, "meter-report", "bench/meter_report_snaps.txt", ".apng");
}
BENCHMARK(meterReportAsApng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The wave text's first ten seconds (a new picture at every one of the display's 60 refreshes a
// second) as a WebM video.
void rippleTenSecondsAsWebm(benchmark::State& state) {
    wholeProcess(state, "ripple", nullptr, ".webm", "10");
}
BENCHMARK(rippleTenSecondsAsWebm)->UseManualTime()->Unit(benchmark::kMillisecond);

// hangman lost in five misses: the closing tune makes most of its sound.wav.
void hangmanLostGame(benchmark::State& state) { wholeProcess(state, "hangman", "bench/hangman_lost.txt"); }
BENCHMARK(hangmanLostGame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
