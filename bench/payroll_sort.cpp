// payroll's sort of its worker file: 2000 records in reverse name order, sorted through the whole
// program on the headless machine (start-up, menu, sort, replacing the file, end).
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/backends/headless/headless.h"

// Builds the worker file once in memory, writes it to a scratch folder before each run, and times
// payroll there under a typed script. The rewrite is needed because a run replaces the file, and a
// second sort would otherwise start from sorted records.
void payroll(Console&);

namespace {

constexpr int kRecordLength = 128;

// Records named "Radnik 02000" down to "Radnik 00001", each with its own amounts.
std::string reversedFile(int count) {
    std::string bytes;
    for (int k = count; k >= 1; --k) {
        char name[21];
        // Adding 100000 and dropping the leading 1 pads the number with zeros, so 42 gives 100042,
        // then 00042, and text order matches number order.
        std::snprintf(name, sizeof name, "%-20s", ("Radnik " + std::to_string(100000 + k).substr(1)).c_str());
        std::string record(name, 20);
        for (float v : {static_cast<float>(k), static_cast<float>(2 * k), 0.0f, 0.0f, static_cast<float>(-k)}) {
            const auto bits = std::bit_cast<uint32_t>(v);
            // Lowest byte first whatever the host's byte order: 1.0f, 0x3F800000, is stored as 00
            // 00 80 3F.
            for (int b = 0; b < 4; ++b) record += static_cast<char>((bits >> (8 * b)) & 0xFF);
        }
        // The name and five floats fill 40 bytes; zeros fill the other 88.
        record.resize(kRecordLength, '\0');
        bytes += record;
    }
    return bytes;
}

void payrollSort(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() / ("suite-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    const std::string file = reversedFile(count);
    HeadlessOptions options;
    options.cwd = dir;
    options.clock = "01-15-2027 10:30:00";
    options.script = "line " + std::to_string(count) + "\nline 8\nline 9\n";
    for (auto _ : state) {
        state.PauseTiming();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the run opens it.
        std::ofstream(dir / "poduzece.dat", std::ios::binary | std::ios::trunc) << file;
        state.ResumeTiming();
        HeadlessResult result = runHeadless(payroll, options);
        benchmark::DoNotOptimize(result.exitStatus);
        if (result.outcome.how != RunOutcome::ended) state.SkipWithError(result.outcome.message.c_str());
    }
    std::filesystem::remove_all(dir);
    state.counters["records"] = count;
}
BENCHMARK(payrollSort)->Arg(2000)->Arg(32767)->Unit(benchmark::kMillisecond);

}  // namespace
