// The run time under faults and hostile input, program by program on the headless machine: a
// computation the limit must reach, a worker file too large to use or holding no numbers, printers
// that are no file or take nothing, a recording longer than sound.wav keeps, and inputs so long that
// no message may repeat them.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/files/record.h"
#include "platform/settings.h"
#include "tests/harness/harness.h"

void payroll(Console&);
void combos39(Console&);
void melody(Console&);

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- Runs that must end with a message
struct FaultCase {
    const char* name;
    Program program;
    std::vector<std::string> steps;
    std::function<void(const TempDir&, HeadlessOptions&)> setUp;
    RunOutcome::How how;
    std::string message;  // the whole message, or its start when it ends in "..."
    double realLimit = 600;
};

const std::vector<std::string> kCombosPrinting = {"wait printeru", "line d", "wait Za nove", "type n"};

void useSettings(const TempDir& dir, HeadlessOptions& options, const std::string& text) {
    dir.write("console.conf", text);
    options.settings = dir / "console.conf";
}

// Two workers, the second with a NaN income: the bytes a damaged file might hold.
void nanWorkerFile(const TempDir& dir, HeadlessOptions&) {
    std::string file(2 * 128, '\0');
    for (int k = 0; k < 2; ++k) {
        std::string record(128, '\0');
        packText(record, 0, 20, k == 0 ? "Ana" : "Ivo");
        packFloat(record, 24, k == 0 ? 3000.0f : std::nanf(""));
        file.replace(k * 128, 128, record);
    }
    dir.write("poduzece.dat", file);
}

// Searches and reads a file of 20 GiB (sparse: no disk is used), which takes far longer than the
// limit it is given.
void findInHugeFile(Console& con) { con.runCommand("FIND \"x\" velika.txt"); }
void readHugeFile(Console& con) {
    TextFile in = con.openText("velika.txt", TextMode::input);
    while (!in.atEnd()) in.readLine();
}
void hugeFile(const TempDir& dir, HeadlessOptions&) {
    dir.write("velika.txt", "");
    fs::resize_file(dir / "velika.txt", 20ull << 30);
}

const FaultCase kFaultCases[] = {
    {"FindInAHugeFileEndsAtTheRealTimeLimit", findInHugeFile, {}, hugeFile, RunOutcome::stopped,
     "stopped after 0.5 real seconds", 0.5},
    {"ReadingAHugeFileEndsAtTheRealTimeLimit", readHugeFile, {}, hugeFile, RunOutcome::stopped,
     "stopped after 0.5 real seconds", 0.5},
    // 32767 records, none of them in the file: the exchange sort of blank names runs for seconds
    // and must end at the limit.
    {"SortOfAShortFileEndsAtTheRealTimeLimit", payroll, {"line 32767", "line 8", "line 9"},
     [](const TempDir&, HeadlessOptions&) {}, RunOutcome::stopped,
     "stopped after 0.5 real seconds with the keys of script line 3 still unread: line \"9\"", 0.5},
    {"WorkerFileLargerThanItsRecordsIsRefusedUnread", payroll, {"line 3", "line 8", "line 9"},
     [](const TempDir& dir, HeadlessOptions&) {
         dir.write("poduzece.dat", "");
         fs::resize_file(dir / "poduzece.dat", 20ull << 30);  // sparse: no disk is used
     },
     RunOutcome::error, "Bad record number: more than 32767 records in poduzece.dat"},
    {"AmountThatIsNoNumberNamesItsRecordAndFile", payroll, {"line 2", "line 4", "line 10", "line 9"}, nanWorkerFile,
     RunOutcome::error, "Overflow: an amount in record 2 of poduzece.dat is not a number"},
    {"PrinterFileThatIsAFifoIsNotReady", combos39, kCombosPrinting,
     [](const TempDir& dir, HeadlessOptions& options) {
         ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
         useSettings(dir, options, "printer = fifo\n");
     },
     RunOutcome::error, "Printer not ready: ...fifo is not a regular file"},
    {"PrinterCommandThatReadsNothingIsADeviceFault", combos39, kCombosPrinting,
     [](const TempDir& dir, HeadlessOptions& options) { useSettings(dir, options, "printer = | true\n"); },
     RunOutcome::error, "Device fault: printer command true stopped reading before the job's end..."},
    {"PrinterCommandThatNeverEndsIsEndedAtTheLimit", combos39, kCombosPrinting,
     [](const TempDir& dir, HeadlessOptions& options) { useSettings(dir, options, "printer = | sleep 1000\n"); },
     RunOutcome::error,
     "Device fault: printer command sleep had not finished when the run was stopped after 1 real seconds; it was ended by "
     "signal 15 (Terminated)",
     1},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, EndsPromptlyWithItsMessageAndLeavesTheFilesWhole) {
    const FaultCase& c = GetParam();
    TempDir dir;
    HeadlessOptions options;
    options.cwd = dir.path();
    options.maxRealSeconds = c.realLimit;
    c.setUp(dir, options);
    std::string script;
    for (const std::string& step : c.steps) script += step + "\n";
    options.script = script;
    struct stat before {};
    bool hadFile = ::stat((dir / "poduzece.dat").c_str(), &before) == 0;
    auto started = std::chrono::steady_clock::now();
    HeadlessResult result = runHeadless(c.program, options);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    EXPECT_EQ(result.outcome.how, c.how) << result.outcome.message;
    const std::string& message = result.outcome.message;
    if (auto gap = c.message.find("..."); gap != std::string::npos) {
        EXPECT_TRUE(message.starts_with(c.message.substr(0, gap)) && message.ends_with(c.message.substr(gap + 3)))
            << message;
    } else {
        EXPECT_EQ(message, c.message);
    }
    EXPECT_LT(took, c.realLimit + 1.0) << "no wait or computation outlives the limit by a second";
    struct stat after {};
    if (hadFile) {
        ASSERT_EQ(::stat((dir / "poduzece.dat").c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size) << "the worker file is as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Fault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- The recording and long inputs
TEST(Faults, SoundWavKeepsItsFirstTenMinutesAndTheEventsEveryTone) {
    TempDir dir;
    HeadlessOptions options;
    options.maxSeconds = 700;  // the song repeats for ever: it is stopped here
    HeadlessResult result = runHeadless(melody, options);
    EXPECT_EQ(result.soundSeconds, kMaxSoundSeconds);
    EXPECT_GT(result.tones.back().t, kMaxSoundSeconds) << "the tones after the cap are still listed";
    writeResults(result, dir.path());
    EXPECT_EQ(fs::file_size(dir / "sound.wav"), 44u + 2u * static_cast<std::uintmax_t>(kMaxSoundSeconds * 44100));
    // Rendered piece by piece, the oscillator's phase is rounded at other places than in one go:
    // a sample may differ by its last bit, never by more.
    std::string wav = dir.read("sound.wav");
    const std::vector<int16_t>& recording = result.samples();
    ASSERT_EQ(wav.size(), 44 + 2 * recording.size());
    std::size_t apart = 0;
    for (std::size_t i = 0; i < recording.size(); ++i) {
        auto low = static_cast<uint8_t>(wav[44 + 2 * i]);
        auto high = static_cast<uint8_t>(wav[45 + 2 * i]);
        auto sample = static_cast<int16_t>(low | (high << 8));
        if (std::abs(sample - recording[i]) > 1) ++apart;
    }
    EXPECT_EQ(apart, 0u) << "the file's samples, rendered piece by piece, are the recording's";
}

TEST(Faults, MessagesQuoteOnlyTheStartOfALongInput) {
    const std::string key(2 << 20, 'k');
    Settings settings = Settings::parse(key + " = 1\n", "console.conf");
    ASSERT_EQ(settings.warnings().size(), 1u);
    EXPECT_LT(settings.warnings()[0].size(), 300u) << settings.warnings()[0].substr(0, 300);
    EXPECT_NE(settings.warnings()[0].find("\"kkkk"), std::string::npos) << "the start of the key is quoted";

    HeadlessOptions options;
    options.script = "wait " + std::string(1 << 20, 'w') + "\n";
    HeadlessResult result = runHeadless(payroll, options);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_LT(result.outcome.message.size(), 300u);
    EXPECT_EQ(result.outcome.message.rfind("script line 1: wait \"www", 0), 0u) << result.outcome.message.substr(0, 300);

    EXPECT_THROW(
        {
            try {
                runHeadless(payroll, [] {
                    HeadlessOptions options;
                    options.script = std::string(1 << 20, 'x') + "\n";
                    return options;
                }());
            } catch (const std::invalid_argument& e) {
                EXPECT_LT(std::strlen(e.what()), 300u);
                throw;
            }
        },
        std::invalid_argument);
}

}  // namespace
