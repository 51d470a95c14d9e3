// Whole scripted runs on the headless machine, as the tests and `suite --headless` make them (the
// meter-report reading session, the demo left without keys), and the PNG of a filled form. The
// counter x_real_time is how many times faster than real time a run is: virtual over wall seconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/backends/headless/headless.h"
#include "tools/suite/registry.h"

namespace {

Program programNamed(const char* name) {
    for (const ProgramEntry& p : suitePrograms())
        if (std::string(p.name) == name) return p.function;
    return nullptr;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

enum class Results { none, sound, written };

// With Results::sound the run's sound.wav samples are rendered too, as `suite` does when it writes
// them; with Results::written every result file is written, into a folder emptied before each run.
void scriptedRun(benchmark::State& state, const char* name, const std::string& script, Results results = Results::none) {
    Program program = programNamed(name);
    if (!program) {
        state.SkipWithError("no such program");
        return;
    }
    HeadlessOptions options;
    options.script = script;
    options.clock = "01-15-2027 08:00:00";
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "suite-headless-bench";
    double virtualSeconds = 0, wallSeconds = 0;
    for (auto _ : state) {
        if (results == Results::written) std::filesystem::remove_all(out);
        auto start = std::chrono::steady_clock::now();
        HeadlessResult result = runHeadless(program, options);
        if (results == Results::sound) benchmark::DoNotOptimize(result.samples().data());
        if (results == Results::written) writeResults(result, out);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        virtualSeconds += result.seconds;
        benchmark::DoNotOptimize(result.screen.pixels.data());
        if (result.exitStatus != 0) state.SkipWithError(result.outcome.message.c_str());
    }
    if (results == Results::written) std::filesystem::remove_all(out);
    state.counters["virtual_s"] = virtualSeconds / static_cast<double>(state.iterations());
    state.counters["x_real_time"] = wallSeconds > 0 ? virtualSeconds / wallSeconds : 0;
}

void meterReportSession(benchmark::State& state) {
    scriptedRun(state, "meter-report", fileText(SUITE_SOURCE_DIR "/programs/meter-report/session.txt"));
}
BENCHMARK(meterReportSession)->Unit(benchmark::kMillisecond);

void meterReportSessionWithSound(benchmark::State& state) {
    scriptedRun(state, "meter-report", fileText(SUITE_SOURCE_DIR "/programs/meter-report/session.txt"), Results::sound);
}
BENCHMARK(meterReportSessionWithSound)->Unit(benchmark::kMillisecond);

// The session of bench/meter_report_snaps.txt (21 snaps), without and with its result files: the
// part of a whole process's time that is the run time's own.
void meterReportWith21Snaps(benchmark::State& state) {
    scriptedRun(state, "meter-report", fileText(SUITE_SOURCE_DIR "/bench/meter_report_snaps.txt"));
}
BENCHMARK(meterReportWith21Snaps)->Unit(benchmark::kMillisecond);

void meterReportWith21SnapsAndResults(benchmark::State& state) {
    scriptedRun(state, "meter-report", fileText(SUITE_SOURCE_DIR "/bench/meter_report_snaps.txt"), Results::written);
}
BENCHMARK(meterReportWith21SnapsAndResults)->Unit(benchmark::kMillisecond);

void demoWithoutKeys(benchmark::State& state) { scriptedRun(state, "demo", ""); }
BENCHMARK(demoWithoutKeys)->Unit(benchmark::kMillisecond);

// screen.png of the meter-report's first filled form (640x480), as a snap writes it.
void screenPngOfAForm(benchmark::State& state) {
    HeadlessOptions options;
    options.script = fileText(SUITE_SOURCE_DIR "/programs/meter-report/session.txt");
    options.clock = "01-15-2027 08:00:00";
    HeadlessResult result = runHeadless(programNamed("meter-report"), options);
    auto snap = result.snaps.find("screen1");
    if (snap == result.snaps.end()) {
        state.SkipWithError("the session made no snap screen1");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string png = screenPng(snap->second);
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["png_kB"] = static_cast<double>(bytes) / 1000;
}
BENCHMARK(screenPngOfAForm)->Unit(benchmark::kMillisecond);

}  // namespace
