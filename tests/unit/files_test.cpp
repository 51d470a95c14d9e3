// Files through the console: random-access records and their fields, DOS text, memory images,
// DOS paths through the drive table, and the faults a real disk has.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/backends/null_backend.h"
#include "platform/files/files.h"
#include "platform/machine.h"
#include "platform/files/record.h"
#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

// A machine that never waits and keeps the events of the file operations.
class RecordingBackend : public NullBackend {
public:
    // Events are kept in the order they arrive, so tests can pick them out by index, counting from
    // the first file operation of the test.
    void record(const Event& e) override { events.push_back(e); }
    std::vector<Event> events;
};

// A fresh temporary folder, backend and console for each test. The console is built on the
// backend, so whatever the file operations report can be read back from backend.events.
class Files : public ::testing::Test {
protected:
    Files() : console(backend) {
        // No settings of the user's reach these tests.
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        // Names without a drive resolve against this folder, which is why a file opened through
        // the console as "a.txt" can be checked with dir.read("a.txt").
        console.machine().disks.current = dir.path();
    }


    // The order of these three members matters: the console is constructed from the backend, so it
    // must come after it. Destruction runs the other way, so the console is gone before the
    // backend and the folder are.
    TempDir dir;
    RecordingBackend backend;
    Console console;
};

// The worker record as a C struct lays it out: 20 bytes of name, five little-endian floats.
#pragma pack(push, 1)
struct WorkerRecordBytes {
    // There is no terminating zero; all 20 bytes may hold letters, and a shorter name is filled up
    // with blanks.
    char name[20];
    float untaxed, income, tax, surtax, payout;
};
#pragma pack(pop)
// 20 + 5 * 4 = 40. With padding, or a float of another size, the offsets 20, 24, 28, 32 and 36
// used below would no longer match, so the build stops here.
static_assert(sizeof(WorkerRecordBytes) == 40);

struct Worker {
    std::string name;
    float untaxed, income, tax, surtax, payout;
};

// Builds the expected 128-byte disk record without the pack functions, so a mistake in them cannot
// cancel itself out in the comparison. The floats are copied in the host's own byte order, so the
// match with little-endian records holds on a little-endian host.
std::string structBytes(const Worker& w) {
    WorkerRecordBytes r;
    // Blanks go in first and the name over them: "Ana Marija" has 10 bytes, so 10 blanks remain.
    // The min in the next step cuts a longer name instead of running into the floats.
    std::memset(r.name, ' ', sizeof r.name);
    std::memcpy(r.name, w.name.data(), std::min<std::size_t>(w.name.size(), 20));
    r.untaxed = w.untaxed;
    r.income = w.income;
    r.tax = w.tax;
    r.surtax = w.surtax;
    r.payout = w.payout;
    // The struct covers bytes 0 to 39; bytes 40 to 127 stay zero, as in a record that starts out
    // as zero bytes.
    std::string block(128, '\0');
    std::memcpy(block.data(), &r, sizeof r);
    return block;
}

// ---------------------------------------------------------------- Random-access records

TEST_F(Files, WorkerRecordsOnDiskMatchAnIndependentStructPacking) {
    // The second worker holds the awkward floats: one with no exact binary form, a negative zero,
    // a tiny one and one close to the largest. The third name is longer than its field. Names are
    // converted to code page 852 first, so each letter takes one byte of the 20.
    const std::vector<Worker> workers = {
        {"Ana Marija", 500, 2000, 300, 30, 1670},
        {cp852::fromUtf8("Čolić Đuro"), 0.1f, 123456.7f, -0.0f, 1e-7f, 3.4e38f},
        {"Ime koje je dulje od dvadeset znakova", 1, 2, 3, 4, 5},
    };
    RandomFile file = console.openRandom("poduzece.dat");
    for (std::size_t i = 0; i < workers.size(); ++i) {
        const Worker& w = workers[i];
        std::string record(RandomFile::kRecordLength, '\0');
        packText(record, 0, 20, w.name);
        packFloat(record, 20, w.untaxed);
        packFloat(record, 24, w.income);
        packFloat(record, 28, w.tax);
        packFloat(record, 32, w.surtax);
        packFloat(record, 36, w.payout);
        // Record numbers start at 1, while the vector index starts at 0.
        file.put(static_cast<int>(i) + 1, record);
    }
    file.close();

    // Three records one after another, 384 bytes, with no header before them and nothing between
    // them.
    std::string expected;
    for (const auto& w : workers) expected += structBytes(w);
    EXPECT_EQ(dir.read("poduzece.dat"), expected);

    RandomFile again = console.openRandom("poduzece.dat");
    std::string second = again.get(2);
    EXPECT_EQ(unpackText(second, 0, 20), fitText(workers[1].name, 20));
    EXPECT_EQ(unpackFloat(second, 24), 123456.7f);
    // An equality check would not do here, because -0.0f == 0.0f is true.
    EXPECT_TRUE(std::signbit(unpackFloat(second, 28))) << "-0 keeps its sign bit";
    EXPECT_EQ(unpackText(again.get(3), 0, 20), "Ime koje je dulje od") << "a long name is cut to 20 bytes";
}

// A put shorter than a record must touch only the bytes it was given, so the five floats behind
// the name survive a change of name.
TEST_F(Files, NameOnlyWriteChangesExactlyItsTwentyBytes) {
    {
        // The braces end the file's life, which closes it before the bytes on disk are read.
        RandomFile file = console.openRandom("poduzece.dat");
        for (int n = 1; n <= 3; ++n) {
            std::string record(128, '\0');
            packText(record, 0, 20, "Radnik " + std::to_string(n));
            // Float f of record n sits at offset 20 + 4 * f and holds 1000.25 * n + f, so each
            // value differs: record 2, float 3 is 2003.5 at offset 32. A misplaced write would
            // therefore show.
            for (int f = 0; f < 5; ++f) packFloat(record, 20 + 4 * f, 1000.25f * n + f);
            file.put(n, record);
        }
    }
    std::string before = dir.read("poduzece.dat");
    {
        RandomFile file = console.openRandom("poduzece.dat");
        // Only 20 bytes are passed, not 128; the remaining 108 bytes of record 2 are to stay as
        // they are.
        file.put(2, fitText("Zorić", 20));
    }
    std::string after = dir.read("poduzece.dat");
    // This has to be an ASSERT: the loop below indexes both strings by the size of one of them.
    ASSERT_EQ(after.size(), before.size()) << "a name-only write neither shortens nor extends the file";
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Record 2 starts at (2 - 1) * 128 = 128, and its name ends before 128 + 20 = 148.
        bool inName = i >= 128 && i < 148;
        if (!inName) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i << " outside the name changed";
        }
    }
    EXPECT_EQ(after.substr(128, 20), fitText("Zorić", 20));
}

TEST_F(Files, RecordsBeyondTheEndReadAsZeroBytesAndAWriteThereIsAWholeRecord) {
    RandomFile file = console.openRandom("nova.dat");
    EXPECT_TRUE(fs::exists(dir / "nova.dat")) << "opening creates the file";
    // Reading record 7 of an empty file gives a full record of zeros and does not lengthen the
    // file: after the put below it is 384 bytes, not 7 * 128 = 896.
    EXPECT_EQ(file.get(7), std::string(128, '\0'));
    // Record 3 starts at byte 256. Three bytes are given and the other 125 are filled with zeros,
    // since the record did not exist before.
    file.put(3, "abc");
    file.close();
    EXPECT_EQ(dir.read("nova.dat"), std::string(256, '\0') + "abc" + std::string(125, '\0'))
        << "the gap and the rest of the record are zero bytes";

    // A record put past the end of a 2-record file.
    const std::string two = std::string(128, 'A') + std::string(128, 'B');
    dir.write("dva.dat", two);
    RandomFile pair = console.openRandom("dva.dat");
    // Record 4 starts at 384. Record 3, at 256 to 383, has never been written and appears as
    // zeros, and the 20 given bytes are followed by 108 zeros, 512 bytes in all.
    pair.put(4, std::string(20, 'n'));
    pair.close();
    EXPECT_EQ(dir.read("dva.dat"), two + std::string(128, '\0') + std::string(20, 'n') + std::string(108, '\0'));

    // A file cut inside its last record: a write into that record completes it, keeping its bytes.
    dir.write("krnji.dat", std::string(128, 'A') + std::string(40, 'B'));
    // The file has 168 bytes, so record 2 has only its first 40. Writing "xy" replaces two of
    // them, keeps the other 38 and adds 88 zeros: 2 + 38 + 88 = 128.
    RandomFile cut = console.openRandom("krnji.dat");
    cut.put(2, "xy");
    EXPECT_EQ(cut.get(2), "xy" + std::string(38, 'B') + std::string(88, '\0'));
    cut.close();
    EXPECT_EQ(dir.read("krnji.dat").size(), 256u);
}

TEST_F(Files, BadRecordNumbersAndOverlongRecordsAreRuntimeErrors) {
    RandomFile file = console.openRandom("x.dat");
    // rfind(text, 0) == 0 means "starts with text", so these checks hold whatever follows the
    // beginning of the message.
    EXPECT_EQ(runtimeErrorOf([&] { file.get(0); }).rfind("Bad record number", 0), 0u);
    EXPECT_EQ(runtimeErrorOf([&] { file.put(-1, "a"); }).rfind("Bad record number", 0), 0u);
    // 129 is one byte more than a record holds; the put is refused as a whole rather than cut.
    EXPECT_EQ(runtimeErrorOf([&] { file.put(1, std::string(129, 'x')); }).rfind("Field overflow", 0), 0u);
    file.close();
    EXPECT_EQ(runtimeErrorOf([&] { file.get(1); }).rfind("Bad file number", 0), 0u) << "a closed file takes no transfer";
    // Opening created the file, and none of the refused calls wrote a byte to it.
    EXPECT_EQ(dir.read("x.dat"), "");
}

// The recorded name is the one the program passed, with its capitals, not the path it was resolved
// to. Both files close when the block ends, the text file first, as destructors run in reverse
// order.
TEST_F(Files, OpenAndCloseAreRecordedWithTheNameAsGiven) {
    {
        RandomFile file = console.openRandom("Poduzece.DAT");
        TextFile text = console.openText("pjesma.txt", TextMode::append);
    }
    // Exactly two opens and two closes; the ASSERT also guards the indexing below.
    ASSERT_EQ(backend.events.size(), 4u);
    EXPECT_EQ(backend.events[0].kind, Event::open);
    EXPECT_EQ(backend.events[0].text, "Poduzece.DAT");
    EXPECT_EQ(backend.events[0].as, "random");
    EXPECT_EQ(backend.events[1].as, "append");
    EXPECT_EQ(backend.events[2].kind, Event::close);
    EXPECT_EQ(backend.events[3].kind, Event::close);
}

// ---------------------------------------------------------------- Text files

TEST_F(Files, TextLinesRoundTripWithCommasBlanksAndCodePage852) {
    // Commas, quotes, and blanks at either end would be lost or would split the line if readLine
    // treated it as fields. The empty line checks that it is returned as a line rather than
    // skipped.
    const std::vector<std::string> lines = {"jedan, dva ,tri", cp852::fromUtf8("  uvučeno i na kraju  "), "",
                                            cp852::fromUtf8("ČĆŽŠĐ čćžšđ"), "\"navodnici\" ; | & $(x)"};
    {
        TextFile out = console.openText("tekst.txt", TextMode::output);
        for (const auto& line : lines) out.writeLine(line);
        // The file must be closed before it is read back, since output takes the place of the old
        // file only once it is complete.
        out.close();
    }
    std::string expected;
    for (const auto& line : lines) expected += line + "\r\n";
    EXPECT_EQ(dir.read("tekst.txt"), expected) << "each line ends CR LF, bytes as given";

    TextFile in = console.openText("tekst.txt", TextMode::input);
    for (const auto& line : lines) {
        // An ASSERT, so that a file that ends too soon stops the test here instead of throwing
        // from readLine.
        ASSERT_FALSE(in.atEnd());
        EXPECT_EQ(in.readLine(), line);
    }
    EXPECT_TRUE(in.atEnd()) << "the CR LF of the last line is taken with it";
    EXPECT_EQ(runtimeErrorOf([&] { in.readLine(); }), "Input past end of file");
}

TEST_F(Files, OutputReplacesAFileAndAppendKeepsItsLines) {
    dir.write("a.txt", "staro\r\n");
    {
        // Leaving the block without an error closes the file and puts it in place of the old one.
        TextFile out = console.openText("a.txt", TextMode::output);
        out.writeLine("novo");
    }
    EXPECT_EQ(dir.read("a.txt"), "novo\r\n");
    {
        TextFile more = console.openText("a.txt", TextMode::append);
        more.writeLine("još"_cp);
    }
    // The _cp literal holds code page 852 bytes, and writeLine puts them on disk unchanged.
    EXPECT_EQ(dir.read("a.txt"), "novo\r\n" + "još"_cp.str() + "\r\n");
    {
        TextFile created = console.openText("b.txt", TextMode::append);
    }
    EXPECT_TRUE(fs::exists(dir / "b.txt")) << "appending to a missing file creates it";
    EXPECT_EQ(dir.read("b.txt"), "");
    // Output is prepared in a file beside the target whose name begins with a dot, so a dot name
    // left in the folder means that a save did not tidy up.
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "no file written aside is left behind";
}

// The text splits as "prvi" CR LF, "drugi" LF, an empty line LF, then a last line that runs to the
// end of the file. CR LF and a bare LF may be mixed in one file.
TEST_F(Files, LinesEndAtCrLfOrLfAndTheLastNeedsNoEnding) {
    dir.write("mix.txt", "prvi\r\ndrugi\n\n" + "treći bez kraja"_cp.str());
    TextFile in = console.openText("mix.txt", TextMode::input);
    EXPECT_EQ(in.readLine(), "prvi");
    EXPECT_EQ(in.readLine(), "drugi");
    EXPECT_EQ(in.readLine(), "");
    EXPECT_EQ(in.readLine(), "treći bez kraja"_cp.str());
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(runtimeErrorOf([&] { in.readLine(); }), "Input past end of file");
}

// Commas, blanks and line ends all separate numbers, and the empty line before "0,0" yields no
// number of its own: six numbers come out, not seven. The atEnd loop works because nothing follows
// the last 0.
TEST_F(Files, NumbersSplitAtCommasBlanksAndLineEnds) {
    dir.write("tonovi.txt", "440,9\r\n220 9\n\n0,0");
    TextFile in = console.openText("tonovi.txt", TextMode::input);
    std::vector<float> numbers;
    while (!in.atEnd()) numbers.push_back(in.readNumber());
    EXPECT_EQ(numbers, (std::vector<float>{440, 9, 220, 9, 0, 0}));
    EXPECT_EQ(runtimeErrorOf([&] { in.readNumber(); }), "Input past end of file");
}

TEST_F(Files, NumbersAfterTheLastOneAndBlankLinesAreThePastTheEndError) {
    dir.write("kraj.txt", "1 , 2\r\n\r\n   \r\n");
    TextFile in = console.openText("kraj.txt", TextMode::input);
    EXPECT_EQ(in.readNumber(), 1.0f);
    EXPECT_EQ(in.readNumber(), 2.0f) << "blanks before a comma belong to the separator";
    // Blank lines still follow the 2, so atEnd is false although no number is left. A loop of
    // atEnd and readNumber over such a file therefore ends in the error below, not quietly.
    EXPECT_FALSE(in.atEnd());
    EXPECT_EQ(runtimeErrorOf([&] { in.readNumber(); }), "Input past end of file");
}

struct NumberCase {
    const char* field;
    // The value is what the field becomes as a float, after rounding and clamping.
    std::optional<float> value;  // nullopt: not a number
};

class NumberFields : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberFields, AreNumbersOnlyWhenTheWholeFieldIsOne) {
    // Both sides are optionals, so "not a number" and "the number 0" compare as different results.
    EXPECT_EQ(fieldNumber(GetParam().field), GetParam().value) << "field \"" << GetParam().field << "\"";
}

// D marks an exponent just as E does, so 2D-2 is 0.02. Too large a value is clamped to the largest
// float with its sign, too small a one becomes 0, and an empty field is 0. 16777217 is 2^24 + 1,
// which a float cannot hold, so it rounds to 16777216. An exponent mark without digits, a lone
// sign or point, and anything left over after the number make the field no number at all.
INSTANTIATE_TEST_SUITE_P(Fields, NumberFields,
                         ::testing::Values(NumberCase{"440", 440}, NumberCase{"-.25", -0.25f},
                                           NumberCase{"1.5E3", 1500}, NumberCase{"2D-2", 0.02f},
                                           NumberCase{"1e+2", 100}, NumberCase{"+7", 7}, NumberCase{"5.", 5},
                                           NumberCase{"", 0}, NumberCase{"1E99", 3.402823466e38f},
                                           NumberCase{"-1E99", -3.402823466e38f}, NumberCase{"1E-99", 0},
                                           NumberCase{"0.1", 0.1f}, NumberCase{"16777217", 16777216.0f},
                                           NumberCase{"abc", std::nullopt}, NumberCase{"12abc", std::nullopt},
                                           NumberCase{"3E", std::nullopt}, NumberCase{"-", std::nullopt},
                                           NumberCase{".", std::nullopt}, NumberCase{"1.2.3", std::nullopt},
                                           NumberCase{"--1", std::nullopt}, NumberCase{"&H1F", std::nullopt}));

// Fields are judged one at a time as they are read, so the bad field on line two does not disturb
// the two numbers before it.
TEST_F(Files, AFieldThatIsNotANumberIsARunTimeErrorAfterTheNumbersBeforeIt) {
    dir.write("tonovi.txt", "440,9\r\nabc,9\r\n");
    TextFile in = console.openText("tonovi.txt", TextMode::input);
    EXPECT_EQ(in.readNumber(), 440.0f);
    EXPECT_EQ(in.readNumber(), 9.0f);
    EXPECT_EQ(runtimeErrorOf([&] { in.readNumber(); }), "Type mismatch: \"abc\" in tonovi.txt is not a number");

    // The 300 digits would be a valid if huge number, and 1E99 shows that size alone is clamped;
    // it is the length of the field that makes it an error.
    dir.write("dugi.txt", std::string(300, '7') + "\r\n");
    TextFile longField = console.openText("dugi.txt", TextMode::input);
    EXPECT_EQ(runtimeErrorOf([&] { longField.readNumber(); }),
              "Type mismatch: \"77777777777777777777...\" in dugi.txt is not a number")
        << "a field longer than 255 bytes is not a number, and the message shows its beginning";

    // Two commas in a row enclose an empty field that counts as 0, unlike an empty line, which is
    // skipped.
    dir.write("prazno.txt", "1,,2");
    TextFile empty = console.openText("prazno.txt", TextMode::input);
    EXPECT_EQ(empty.readNumber(), 1.0f);
    EXPECT_EQ(empty.readNumber(), 0.0f) << "an empty field between commas reads as 0";
    EXPECT_EQ(empty.readNumber(), 2.0f);
}

// Appending never joins the first new line onto the old last one, and never puts new lines after a
// Ctrl-Z, where reading would not see them. The bytes before the end stay as they were.
struct AppendCase {
    const char* name;
    // The raw bytes of the file before it is opened for appending.
    std::string before;
    std::string after;  // once "nova" and "druga" are appended
};
// GoogleTest finds this by argument-dependent lookup and prints the case by name, instead of
// strings full of control characters.
void PrintTo(const AppendCase& c, std::ostream* os) { *os << c.name; }

// The parameter comes from WithParamInterface because Files already derives from ::testing::Test;
// TestWithParam would bring in that base a second time.
class AppendTo : public Files, public ::testing::WithParamInterface<AppendCase> {};

// The end of the old text is mended only when a line is really written: an append without one
// leaves even a trailing Ctrl-Z or an open line byte for byte as it was.
TEST_P(AppendTo, StartsOnALineOfItsOwn) {
    const AppendCase& c = GetParam();
    dir.write("d.txt", c.before);
    {
        TextFile more = console.openText("d.txt", TextMode::append);
    }
    EXPECT_EQ(dir.read("d.txt"), c.before) << "opening and closing without a line changes nothing";
    {
        TextFile more = console.openText("d.txt", TextMode::append);
        more.writeLine("nova");
        more.writeLine("druga");
    }
    EXPECT_EQ(dir.read("d.txt"), c.after);
    TextFile in = console.openText("d.txt", TextMode::input);
    std::vector<std::string> lines;
    while (!in.atEnd()) lines.push_back(in.readLine());
    // Without two lines, lines.end() - 2 below would point before the start of the vector.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), (std::vector<std::string>{"nova", "druga"}))
        << "reading shows the new lines";
}

// An open line gets CR LF before the new text, Ctrl-Z bytes at the end are dropped first, and a
// lone CR is completed with just an LF. A line that ends in LF alone already counts as ended and
// is not rewritten. The lambda turns the case name into the test name, so names must be unique and
// use only letters and digits.
INSTANTIATE_TEST_SUITE_P(Ends, AppendTo, ::testing::Values(
    AppendCase{"NoLineEnd", "abc", "abc\r\nnova\r\ndruga\r\n"},
    AppendCase{"CtrlZ", "abc\r\n\x1a", "abc\r\nnova\r\ndruga\r\n"},
    AppendCase{"CtrlZAfterAnOpenLine", "abc\x1a\x1a", "abc\r\nnova\r\ndruga\r\n"},
    AppendCase{"Empty", "", "nova\r\ndruga\r\n"},
    AppendCase{"OnlyCtrlZ", "\x1a", "nova\r\ndruga\r\n"},
    AppendCase{"CrLf", "abc\r\n", "abc\r\nnova\r\ndruga\r\n"},
    AppendCase{"LoneCr", "abc\r", "abc\r\nnova\r\ndruga\r\n"},
    AppendCase{"UnixLf", "abc\n", "abc\nnova\r\ndruga\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Files, CtrlZEndsAText) {
    // The literal is split after \x1a because a hex escape takes every hex digit that follows;
    // joined, the 7 would become part of it.
    dir.write("dos.txt", "5,6\r\n\x1a" "7,8\r\n");
    TextFile in = console.openText("dos.txt", TextMode::input);
    EXPECT_EQ(in.readNumber(), 5.0f);
    EXPECT_EQ(in.readNumber(), 6.0f);
    // The bytes of "7,8" are still in the file, but the text is over at the Ctrl-Z, once the CR LF
    // before it has been passed.
    EXPECT_TRUE(in.atEnd()) << "nothing after a Ctrl-Z counts";
}

TEST_F(Files, MissingFileForInputIsFileNotFoundAndBadNamesAreRefused) {
    EXPECT_EQ(runtimeErrorOf([&] { console.openText("nema.txt", TextMode::input); }), "File not found: nema.txt");
    // Here the folder is what is missing, so the message is about the path; for nema.txt above the
    // folder exists and only the file is missing.
    EXPECT_EQ(runtimeErrorOf([&] { console.openText("c:\\nema\\x.txt", TextMode::output); }), "Path not found: c:\\nema\\x.txt");
    EXPECT_EQ(runtimeErrorOf([&] { console.openText("*.txt", TextMode::output); }), "Bad file name: *.txt");
    EXPECT_EQ(runtimeErrorOf([&] { console.openRandom(":\\x.dat"); }), "Bad file name: :\\x.dat");
    // The name goes in as code page 852 and comes back in the message as UTF-8, like the plain
    // literal it is compared with.
    EXPECT_EQ(runtimeErrorOf([&] { console.openText("ču.txt"_cp, TextMode::input); }), "File not found: ču.txt")
        << "the message is UTF-8";
    fs::create_directory(dir / "mapa");
    EXPECT_EQ(runtimeErrorOf([&] { console.openText("mapa", TextMode::input); }), "Path/File access error: mapa");
}

// ---------------------------------------------------------------- Memory images

TEST_F(Files, MemoryImageRoundTripsWithItsSevenByteHeader) {
    // The values 0 to 9 include zero bytes, so a save or load that stopped at a zero would lose
    // data.
    std::string tune(500, '\0');
    for (int i = 0; i < 500; ++i) tune[i] = static_cast<char>(i % 10);
    console.saveImage("pjesma.muz", tune, 0x1234, 40000);
    std::string bytes = dir.read("pjesma.muz");
    // The signature byte, then three 16-bit numbers, low byte first: 0x1234 gives 34 12, 40000 =
    // 0x9C40 gives 40 9C, and the length 500 = 0x01F4 gives F4 01.
    EXPECT_EQ(bytes.substr(0, 7), std::string("\xFD\x34\x12\x40\x9C\xF4\x01", 7));
    EXPECT_EQ(bytes.substr(7), tune);

    // Filled with a value the tune never contains, so a byte that was not loaded would show.
    std::string buffer(500, '\x7F');
    EXPECT_EQ(console.loadImage("pjesma.muz", buffer), 500u);
    EXPECT_EQ(buffer, tune);
    ASSERT_GE(backend.events.size(), 4u);
    EXPECT_EQ(backend.events[0].as, "image");
}

TEST_F(Files, ImageWithoutTheSignatureIsRefusedAndTheBufferKept) {
    // The explicit length 10 is needed because the literal holds zero bytes, at which a plain
    // conversion from a C string would stop. All is in order but the first byte.
    dir.write("lose.muz", std::string("\xFE\x00\x00\x40\x9C\x03\x00" "abc", 10));
    std::string buffer(500, 'x');
    EXPECT_EQ(runtimeErrorOf([&] { console.loadImage("lose.muz", buffer); }), "Bad file mode: lose.muz is not a memory image");
    EXPECT_EQ(buffer, std::string(500, 'x'));
    // The right first byte alone is not enough: a file shorter than the seven-byte header is
    // refused too.
    dir.write("kratko.muz", "\xFD\x00");
    EXPECT_EQ(runtimeErrorOf([&] { console.loadImage("kratko.muz", buffer); }),
              "Bad file mode: kratko.muz is not a memory image");
    EXPECT_EQ(runtimeErrorOf([&] { console.loadImage("nema.muz", buffer); }), "File not found: nema.muz");
}

// The number of bytes loaded is limited by the length in the header, by what the file holds and by
// the size of the buffer, whichever is smallest.
TEST_F(Files, ImageLengthFieldNeverWritesPastTheBuffer) {
    // 60000 claimed, 600 present: the 500 that fit are loaded.
    std::string data(600, '\0');
    // The values run from 1 to 9 and are never 0, so any byte not loaded into the zeroed buffer
    // would differ.
    for (int i = 0; i < 600; ++i) data[i] = static_cast<char>(1 + i % 9);
    // 60000 is 0xEA60, stored as 60 EA. The smallest of 60000 claimed, 600 present and 500 in the
    // buffer is 500.
    dir.write("veliko.muz", std::string("\xFD\x00\x00\x40\x9C\x60\xEA", 7) + data);
    std::string buffer(500, '\0');
    EXPECT_EQ(console.loadImage("veliko.muz", buffer), 500u);
    EXPECT_EQ(buffer.size(), 500u);
    EXPECT_EQ(buffer, data.substr(0, 500));

    // 3 claimed: three bytes loaded, the rest of the buffer as it was.
    dir.write("malo.muz", std::string("\xFD\x00\x00\x40\x9C\x03\x00" "\x05\x06\x07\x08\x09", 12));
    // The file has five data bytes but claims three: 5, 6 and 7 are loaded, 8 and 9 are ignored,
    // and the 497 bytes after them keep their 2.
    std::string kept(500, '\x02');
    EXPECT_EQ(console.loadImage("malo.muz", kept), 3u);
    EXPECT_EQ(kept, "\x05\x06\x07" + std::string(497, '\x02'));
}

// ---------------------------------------------------------------- DOS paths

TEST_F(Files, DrivesMapThroughTheTableAndDotDotStopsAtTheRoot) {
    fs::create_directories(dir / "disk_d" / "tekst");
    fs::create_directories(dir / "disk_e");
    // The same drive is named twice, in small and capital letters; the file written to e: below
    // must land in disk_e, not disk_x.
    console.machine().applySettings(Settings::parse("drive.e = disk_x\ndrive.E = " + (dir / "disk_e").string() + "\n"));
    // D goes straight into the table under its capital letter, yet the paths below reach it as
    // both d: and D:.
    console.machine().disks.drives['D'] = dir / "disk_d";

    { TextFile f = console.openText("d:\\tekst\\a.txt", TextMode::output); f.writeLine("d"); }
    EXPECT_EQ(dir.read("disk_d/tekst/a.txt"), "d\r\n");
    { TextFile f = console.openText("D:/tekst/../../../b.txt", TextMode::output); f.writeLine("b"); }
    // From tekst the first ".." leads to the root of the drive and the other two stay there, so
    // the file lands in disk_d itself. Forward slashes separate folders just as backslashes do.
    EXPECT_EQ(dir.read("disk_d/b.txt"), "b\r\n") << "\"..\" never leads above the drive's folder";
    { TextFile f = console.openText("c:\\..\\c.txt", TextMode::output); f.writeLine("c"); }
    EXPECT_EQ(dir.read("c.txt"), "c\r\n") << "a drive not in the table is the current folder";
    { TextFile f = console.openText("..\\..\\r.txt", TextMode::output); f.writeLine("r"); }
    // The same stop applies to a path without a drive: both ".." stay in the current folder, and
    // nothing is written above the test's own one.
    EXPECT_EQ(dir.read("r.txt"), "r\r\n");
    { TextFile f = console.openText("e:e.txt", TextMode::output); f.writeLine("e"); }
    // No slash follows the colon in "e:e.txt"; the name is still looked up in the folder of the
    // drive.
    EXPECT_EQ(dir.read("disk_e/e.txt"), "e\r\n") << "the drive.E setting names the folder of a drive not in the table";
}

TEST_F(Files, NamesMatchWithoutRegardToCaseWhenTheExactOneIsMissing) {
    fs::create_directories(dir / "Tekst");
    dir.write("Tekst/Brojevi.TXT", "1\r\n");
    dir.write("Tekst/Čolić.txt", "č"_cp.str() + "\r\n");
    // Folder and file both differ in case from those on disk, and the trailing dot and blank of
    // the name are ignored.
    TextFile in = console.openText("C:\\TEKST\\brojevi.txt. ", TextMode::input);
    EXPECT_EQ(in.readLine(), "1");
    // Letters outside ASCII are matched without regard to case too: č with Č, and Ć with ć.
    TextFile croatian = console.openText("c:\\tekst\\čOLIĆ.TXT"_cp, TextMode::input);
    EXPECT_EQ(croatian.readLine(), "č"_cp.str()) << "code page 852 names match the UTF-8 host names";

    // Two names that differ only in case can stand side by side only on a case-sensitive file
    // system, which this part of the test relies on.
    dir.write("same.txt", "lower\r\n");
    dir.write("SAME.TXT", "upper\r\n");
    EXPECT_EQ(console.openText("SAME.TXT", TextMode::input).readLine(), "upper") << "the exact name wins";
    // "Same.Txt" is neither file exactly. Capitals sort before small letters, so SAME.TXT comes
    // first and is the one opened.
    EXPECT_EQ(console.openText("Same.Txt", TextMode::input).readLine(), "upper") << "else the first in name order";

    { TextFile f = console.openText("šuma.txt"_cp, TextMode::output); }
    EXPECT_TRUE(fs::exists(dir / "šuma.txt")) << "a new file gets its name in UTF-8";
}

// ---------------------------------------------------------------- Faults

// Makes a folder read-only; root also needs the immutable flag, which ext4 and others keep.
class ReadOnlyFolder {
public:
    // Takes away write permission and then tries to create a file, since only the attempt tells
    // whether the folder is really protected for this user on this file system.
    explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
        // Permission bits do not hold root back, so a run as root, as is common in containers,
        // needs the flag as well.
        if (::geteuid() == 0) setImmutable(true);
        int fd = ::open((folder_ / "probe").c_str(), O_WRONLY | O_CREAT, 0644);
        // If the probe could be created the folder is not protected; the probe is then removed so
        // that the folder is as it was.
        effective_ = fd < 0;
        if (fd >= 0) {
            ::close(fd);
            ::unlink((folder_ / "probe").c_str());
        }
    }
    ~ReadOnlyFolder() {
        // The flag must go first, since an immutable folder refuses a change of its permissions.
        // Without both steps the temporary folder could not be emptied afterwards.
        if (::geteuid() == 0) setImmutable(false);
        fs::permissions(folder_, fs::perms::owner_all);
    }
    bool effective() const { return effective_; }

private:
    // Failures are passed over here on purpose of the probe in the constructor, which finds out
    // whether the flag took effect.
    void setImmutable(bool on) {
        int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        // The flags are read first and only one bit is changed, so the others keep their values.
        // Where the file system does not support flags the call fails and nothing is set.
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    fs::path folder_;
    bool effective_ = false;
};

TEST_F(Files, ReadOnlyFolderRefusesNewFilesAndKeepsTheOldOnesWhole) {
    // The folder and its old files have to be made before the guard below, which stops any new
    // file from being created there.
    fs::create_directories(dir / "zasticeno");
    dir.write("zasticeno/stari.txt", "prvi\r\ndrugi\r\n");
    dir.write("zasticeno/stari.muz", std::string("\xFD\x00\x00\x40\x9C\x01\x00\x07", 8));
    ReadOnlyFolder readOnly(dir / "zasticeno");
    // The skip returns from the test, and the guard's destructor still restores the folder on the
    // way out.
    if (!readOnly.effective()) GTEST_SKIP() << "this file system cannot make a folder read-only here";

    EXPECT_EQ(runtimeErrorOf([&] { console.openText("zasticeno\\novi.txt", TextMode::output); }),
              "Path/File access error: zasticeno\\novi.txt");
    // Append creates a missing file, so for a new name it needs the same right to the folder as
    // output does.
    EXPECT_EQ(runtimeErrorOf([&] { console.openText("zasticeno\\novi.txt", TextMode::append); }),
              "Path/File access error: zasticeno\\novi.txt");
    EXPECT_EQ(runtimeErrorOf([&] { console.openRandom("zasticeno\\novi.dat"); }),
              "Path/File access error: zasticeno\\novi.dat");
    EXPECT_EQ(runtimeErrorOf([&] { console.saveImage("zasticeno\\nova.muz", "x", 0, 40000); }),
              "Path/File access error: zasticeno\\nova.muz");
    EXPECT_FALSE(fs::exists(dir / "zasticeno" / "novi.txt"));

    // A file that exists may still be written where it stands.
    { TextFile more = console.openText("zasticeno\\stari.txt", TextMode::append); more.writeLine("treći"); }
    // Append writes into the existing file, so it needs no right to create anything in the folder,
    // unlike output, which puts a new file in place.
    EXPECT_EQ(dir.read("zasticeno/stari.txt"), "prvi\r\ndrugi\r\ntreći\r\n");
    std::string tune(1, '\0');
    EXPECT_EQ(console.loadImage("zasticeno\\stari.muz", tune), 1u);
    EXPECT_EQ(tune, "\x07");
}

// Only regular files are opened, without blocking: a FIFO (no writer, no reader), a link to an
// endless device and a folder are access errors for every kind of file, and stay as they were.
TEST_F(Files, AnythingButARegularFileIsAnAccessErrorWithoutBlocking) {
    // Opening a FIFO in the ordinary way waits until someone opens the other end. Nobody does
    // here, so a blocking open would hang the test rather than fail it.
    ASSERT_EQ(::mkfifo((dir / "cijev").c_str(), 0600), 0);
    // Reading to the end of this one would never finish, so the kind of file must be checked after
    // following the link and before any reading.
    fs::create_symlink("/dev/zero", dir / "nula");
    fs::create_directory(dir / "mapa");
    for (const char* name : {"cijev", "nula", "mapa"}) {
        const std::string expected = std::string("Path/File access error: ") + name;
        EXPECT_EQ(runtimeErrorOf([&] { console.openText(name, TextMode::input); }), expected);
        EXPECT_EQ(runtimeErrorOf([&] { console.openText(name, TextMode::append); }), expected);
        EXPECT_EQ(runtimeErrorOf([&] { console.openText(name, TextMode::output); }), expected);
        EXPECT_EQ(runtimeErrorOf([&] { console.openRandom(name); }), expected);
        std::string buffer(10, '\0');
        EXPECT_EQ(runtimeErrorOf([&] { console.loadImage(name, buffer); }), expected);
        EXPECT_EQ(runtimeErrorOf([&] { console.saveImage(name, "x", 0, 0); }), expected);
    }
    // A save that renamed a new file over its target would have turned the FIFO and the link into
    // regular files; the three checks show that nothing was replaced or added.
    EXPECT_TRUE(fs::is_fifo(dir / "cijev"));
    EXPECT_TRUE(fs::is_symlink(dir / "nula"));
    EXPECT_TRUE(fs::is_empty(dir / "mapa"));
}

// Limits the size of files this process writes, so that a write fails as on a full disk.
class FileSizeLimit {
public:
    // The limit counts for the whole process while the object lives, so keep its scope small and
    // prepare files before it.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
        // an error code, which the file code can then report.
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays, because an ordinary process could
        // not raise it again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_;
};

TEST_F(Files, FullDiskIsARuntimeErrorAndLeavesEveryCompleteFileWhole) {
    std::string text;
    // Ten lines of 14 bytes and thirty of 15 make 590 bytes, under the limit of 1000 set below, so
    // the append has room for some lines before it fails.
    for (int i = 0; i < 40; ++i) text += "redak broj " + std::to_string(i) + "\r\n";
    dir.write("popis.txt", text);
    dir.write("dodatak.txt", text);
    std::string tune = std::string("\xFD\x00\x00\x40\x9C\x03\x00", 7) + "\x01\x02\x03";
    dir.write("pjesma.muz", tune);
    std::string line(100, 'x');
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(runtimeErrorOf([&] {
                      TextFile out = console.openText("popis.txt", TextMode::output);
                      // Each line takes 102 bytes with its CR LF, so twenty need 2040 and cannot
                      // fit within 1000.
                      for (int i = 0; i < 20; ++i) out.writeLine(line);
                  }),
                  "Disk full: popis.txt");
        EXPECT_EQ(runtimeErrorOf([&] {
                      TextFile more = console.openText("dodatak.txt", TextMode::append);
                      for (int i = 0; i < 20; ++i) more.writeLine(line);
                  }),
                  "Disk full: dodatak.txt");
        EXPECT_EQ(runtimeErrorOf([&] { console.saveImage("pjesma.muz", std::string(5000, '\x01'), 0, 40000); }),
                  "Disk full: pjesma.muz");
        EXPECT_EQ(runtimeErrorOf([&] {
                      RandomFile file = console.openRandom("radnici.dat");
                      file.put(1, "Ana");
                      // Record 100 starts at 99 * 128 = 12672, far past the limit, while record 1
                      // needs only the first 128 bytes.
                      file.put(100, "Ivo");
                  }),
                  "Disk full: radnici.dat");
    }
    EXPECT_EQ(dir.read("popis.txt"), text) << "the file being replaced keeps what it held";
    // Works out how many whole lines fit: 590 + 4 * 102 = 998, and a fifth would pass 1000.
    // Nothing of the fifth line may remain in the file.
    std::string appended = text;
    while (appended.size() + line.size() + 2 <= 1000) appended += line + "\r\n";
    EXPECT_EQ(dir.read("dodatak.txt"), appended) << "a failed append keeps every whole line before the failing one";
    EXPECT_EQ(dir.read("pjesma.muz"), tune);
    // The file is exactly one record long: the failed put of record 100 left no gap of zeros
    // behind it.
    EXPECT_EQ(dir.read("radnici.dat"), "Ana" + std::string(125, '\0')) << "records written before the failure stay";
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "no file written aside is left behind";
}

TEST_F(Files, FileDeletedBetweenOperationsIsNotFound) {
    { TextFile out = console.openText("privremeno.txt", TextMode::output); out.writeLine("1"); }
    fs::remove(dir / "privremeno.txt");
    EXPECT_EQ(runtimeErrorOf([&] { console.openText("privremeno.txt", TextMode::input); }), "File not found: privremeno.txt");
}

// A file open in one program that another deletes, or replaces with its own (a sort, a save, both
// of which put a new file in place): what the first then writes could never be read, so it ends
// with the error that names what happened.
struct GoneWhileOpen {
    const char* name;
    // Whether another file stands under the name afterwards, or none at all.
    bool replaced;
    // The end of the expected message, after the file name.
    const char* message;
};
void PrintTo(const GoneWhileOpen& c, std::ostream* os) { *os << c.name; }

class FileWhileOpen : public Files, public ::testing::WithParamInterface<GoneWhileOpen> {
protected:
    // The old file is removed before the new one is written, so the name then belongs to a
    // different file. Writing over the old one in place would leave the open handle on the right
    // file and there would be nothing to detect.
    void takeAway(const char* name) {
        fs::remove(dir / name);
        if (GetParam().replaced) dir.write(name, std::string(128, 'n'));
    }
};

TEST_P(FileWhileOpen, IsAnErrorThatNamesWhatHappened) {
    const std::string cause = GetParam().message;
    RandomFile file = console.openRandom("poduzece.dat");
    file.put(1, "Ana");
    takeAway("poduzece.dat");
    // The handle itself still works, as an open file outlives its name on POSIX systems, so the
    // error must come from comparing it with what the name now stands for. Reading is refused as
    // well as writing.
    EXPECT_EQ(runtimeErrorOf([&] { file.put(2, "Ivo"); }), "File not found: poduzece.dat " + cause);
    EXPECT_EQ(runtimeErrorOf([&] { file.get(1); }), "File not found: poduzece.dat " + cause);

    // The file does not exist yet; opening it for append creates it, so there is something to take
    // away.
    TextFile more = console.openText("dnevnik.txt", TextMode::append);
    takeAway("dnevnik.txt");
    EXPECT_EQ(runtimeErrorOf([&] { more.writeLine("x"); }), "File not found: dnevnik.txt " + cause);
    if (GetParam().replaced) {
        // Record 2 would have made it 256 bytes long; it still has its 128 bytes of 'n'.
        EXPECT_EQ(dir.read("poduzece.dat"), std::string(128, 'n')) << "the other program's file is left as it put it";
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, FileWhileOpen, ::testing::Values(
    GoneWhileOpen{"Deleted", false, "(deleted while open)"},
    GoneWhileOpen{"Replaced", true, "(another program replaced it while it was open)"}),
    [](const testing::TestParamInfo<GoneWhileOpen>& info) { return std::string(info.param.name); });

// A file closed by an error passing through its block must not replace the target, whereas one
// whose block ends normally does. The destructor has to tell the two apart.
TEST_F(Files, OutputAbandonedByAnErrorReplacesNothing) {
    dir.write("cijeli.txt", "sve je tu\r\n");
    EXPECT_EQ(runtimeErrorOf([&] {
                  TextFile out = console.openText("cijeli.txt", TextMode::output);
                  out.writeLine("pola");
                  // Any run-time error will do; this one has nothing to do with files, and it must
                  // reach the caller unchanged.
                  throw RuntimeError("Printer not ready");
              }),
              "Printer not ready");
    EXPECT_EQ(dir.read("cijeli.txt"), "sve je tu\r\n");
}

// A save killed on its way may leave a hidden file beside its target; the next save of that target
// removes it, and leaves what only looks alike, or belongs to another target, alone.
TEST_F(Files, SaveRemovesWhatAKilledSaveOfTheSameFileLeft) {
    // A leftover is named with a dot, the name of the target, another dot and exactly six letters
    // or digits.
    const std::vector<std::string> leftovers = {".pjesma.muz.Ab12Cd", ".pjesma.muz.zz99ZZ"};
    // Each of these misses the pattern in one way: five characters instead of six, an ending after
    // them, another target, no dot in front, and a '-' among the six.
    const std::vector<std::string> kept = {".pjesma.muz.Ab12C", ".pjesma.muz.Ab12Cd.txt", ".druga.muz.Ab12Cd",
                                           "pjesma.muz.Ab12Cd", ".pjesma.muz.Ab-2Cd"};
    for (const auto& name : leftovers) dir.write(name, "nova pjesma do pola");
    for (const auto& name : kept) dir.write(name, "tuđe");
    dir.write("pjesma.muz", "stara\r\n");
    {
        TextFile out = console.openText("pjesma.muz", TextMode::output);
        out.writeLine("nova");
    }
    EXPECT_EQ(dir.read("pjesma.muz"), "nova\r\n");
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(dir / name)) << name << " outlived the next save";
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name << " is not a leftover of this file";
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    // The five kept files and pjesma.muz itself make six; one more would be a file that the save
    // left behind.
    EXPECT_EQ(entries, kept.size() + 1) << "the save itself leaves nothing beside its file";

    // A random file replaced at once and a memory image clean up after themselves the same way.
    dir.write(".slika.bin.Q1w2E3", "pola slike");
    console.saveImage("slika.bin", "abc", 0xB800, 0);
    EXPECT_FALSE(fs::exists(dir / ".slika.bin.Q1w2E3"));
}

// A run-time error of a file ends the program with its message on the bottom row.
void readMissingFile(Console& con) {
    con.print("prije");
    TextFile in = con.openText("c:\\tekst\\brojevi.txt", TextMode::input);
    con.print(in.readLine());
}

TEST(FileErrors, EndTheProgramWithTheMessageOnTheBottomRow) {
    TempDir dir;
    HeadlessOptions options;
    // The new folder is empty, so \tekst does not exist in it and the error concerns the path, not
    // the file.
    options.cwd = dir.path();
    ProgramRun run(readMissingFile, "", options);
    EXPECT_EQ(run.how(), RunOutcome::error);
    EXPECT_EQ(run.message(), "Path not found: c:\\tekst\\brojevi.txt");
    EXPECT_EQ(run.result().exitStatus, 4);
    EXPECT_EQ(run.row(25), "Path not found: c:\\tekst\\brojevi.txt");
    // The message takes the bottom row and leaves what the program had printed before it.
    EXPECT_EQ(run.row(1), "prije");
}

// ---------------------------------------------------------------- Record fields

TEST(RecordFields, TextsArePaddedOrCutAndFieldsBeyondTheRecordReadAsZeros) {
    // The record starts empty and grows as needed: a field of 6 at offset 4 makes it 10 bytes
    // long, with zeros in the 4 before the field and blanks after "ab".
    std::string record;
    packText(record, 4, 6, "ab");
    EXPECT_EQ(record, std::string(4, '\0') + "ab    ");
    packText(record, 4, 6, "abcdefgh");
    EXPECT_EQ(record.substr(4), "abcdef");
    // 1.0f is 0x3F800000, so its bytes are 00 00 80 3F, and the record grows from 10 to 14 bytes.
    packFloat(record, 10, 1.0f);
    EXPECT_EQ(record.substr(10), std::string("\x00\x00\x80\x3F", 4)) << "little-endian IEEE single precision";
    // Bytes 12 and 13 are the last two of that float; 14 and 15 lie beyond the record and read as
    // zeros. A field entirely outside it, as at offset 100, is zeros throughout and so 0.0f.
    EXPECT_EQ(unpackText(record, 12, 4), std::string("\x80\x3F\0\0", 4));
    EXPECT_EQ(unpackFloat(record, 100), 0.0f);
    EXPECT_EQ(unpackFloat(record, 10), 1.0f);
}

}  // namespace
