// Whole scripted runs on the headless machine, as the tests and `suite --headless` make them (the
// meter-report reading session, the demo left without keys), and the PNG of a filled form. The
// counter x_real_time is how many times faster than real time a run is: virtual over wall seconds.
#include <benchmark/benchmark.h>

#include <chrono>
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

// With `withSound` the run's sound.wav samples are rendered too, as `suite` does when it writes them.
void scriptedRun(benchmark::State& state, const char* name, const std::string& script, bool withSound = false) {
    Program program = programNamed(name);
    if (!program) {
        state.SkipWithError("no such program");
        return;
    }
    HeadlessOptions options;
    options.script = script;
    options.clock = "01-15-2027 08:00:00";
    double virtualSeconds = 0, wallSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        HeadlessResult result = runHeadless(program, options);
        if (withSound) benchmark::DoNotOptimize(result.samples().data());
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        virtualSeconds += result.seconds;
        benchmark::DoNotOptimize(result.screen.pixels.data());
        if (result.exitStatus != 0) state.SkipWithError(result.outcome.message.c_str());
    }
    state.counters["virtual_s"] = virtualSeconds / static_cast<double>(state.iterations());
    state.counters["x_real_time"] = wallSeconds > 0 ? virtualSeconds / wallSeconds : 0;
}

void meterReportSession(benchmark::State& state) {
    scriptedRun(state, "meter-report", fileText(SUITE_SOURCE_DIR "/programs/meter-report/session.txt"));
}
BENCHMARK(meterReportSession)->Unit(benchmark::kMillisecond);

void meterReportSessionWithSound(benchmark::State& state) {
    scriptedRun(state, "meter-report", fileText(SUITE_SOURCE_DIR "/programs/meter-report/session.txt"), true);
}
BENCHMARK(meterReportSessionWithSound)->Unit(benchmark::kMillisecond);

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
