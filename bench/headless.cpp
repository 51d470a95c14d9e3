// Whole scripted runs on the headless machine, as the tests and `suite --headless` make them: the
// meter-report reading session and the demo left without keys. The counter x_real_time is how many
// times faster than real time the run is (virtual seconds over wall seconds).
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

void scriptedRun(benchmark::State& state, const char* name, const std::string& script) {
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

void demoWithoutKeys(benchmark::State& state) { scriptedRun(state, "demo", ""); }
BENCHMARK(demoWithoutKeys)->Unit(benchmark::kMillisecond);

}  // namespace
