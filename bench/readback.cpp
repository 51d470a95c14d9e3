// Reading the text back from the pixels of a full mode-12 screen (80 x 30 cells of text), as the
// headless results and the `wait` step do after every change of the screen.
#include <benchmark/benchmark.h>

#include "platform/backends/null_backend.h"
#include "platform/console.h"
#include "platform/machine.h"

namespace {

// A mode-12 screen full of text in many colours.
void fillScreen(Console& con) {
    con.setMode(12);
    Screen& screen = con.machine().screen;
    const auto text = "Početno stanje brojila: 12345,67 kWh  ČĆĐŠŽ čćđšž ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 "_cp;
    std::string_view letters = text;
    for (int row = 1; row <= 30; ++row)
        for (int column = 1; column <= 80; ++column) {
            screen.foreground = 1 + (row + column) % 15;
            screen.putCell(row, column, static_cast<uint8_t>(letters[(row * 7 + column) % letters.size()]));
        }
    screen.foreground = 15;
}

// One cell changed between read-backs, as a print between two looks of a `wait` step.
void readBackFullScreen(benchmark::State& state) {
    NullBackend backend;
    Console con(backend);
    fillScreen(con);
    Screen& screen = con.machine().screen;
    int change = 0;
    for (auto _ : state) {
        // A new character in one cell, so that every read-back really reads the pixels.
        screen.putCell(15, 40, static_cast<uint8_t>('A' + change++ % 26));
        auto rows = screen.textRows();
        benchmark::DoNotOptimize(rows.data());
    }
    if (screen.textRows()[14][39] < 'A') state.SkipWithError("the changed cell was not read back");
}
BENCHMARK(readBackFullScreen);

// Every cell read again from its pixels, as after a change of mode or of the background colour.
void readBackEveryCell(benchmark::State& state) {
    NullBackend backend;
    Console con(backend);
    fillScreen(con);
    Screen& screen = con.machine().screen;
    for (auto _ : state) {
        screen.forgetText();
        benchmark::DoNotOptimize(screen.textRows().data());
    }
    state.counters["cells"] = 80 * 30;
}
BENCHMARK(readBackEveryCell);

}  // namespace
