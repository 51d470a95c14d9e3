// The settings file: lines that are understood, and one warning naming the file and the line for
// each line that is not, which is then left out.
#include <gtest/gtest.h>

#include "platform/settings.h"

namespace {

// Each `line` goes in as the second of three lines, and `warning` leaves out the prefix and the ";
// line ignored" ending that the test adds itself.
struct BadLine {
    const char* line;
    const char* warning;  // what the warning says after "console.conf:2: "
};

class SettingsBadLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(SettingsBadLine, IsLeftOutWithOneWarningNamingFileAndLine) {
    const BadLine& bad = GetParam();
    Settings s = Settings::parse(std::string("scale = 2\n") + bad.line + "\nvolume = 50\n", "console.conf");
    ASSERT_EQ(s.warnings().size(), 1u);
    EXPECT_EQ(s.warnings()[0], std::string("console.conf:2: ") + bad.warning + "; line ignored");
    EXPECT_EQ(s.get("scale"), "2") << "the lines around it still count";
    EXPECT_EQ(s.get("volume"), "50");
}

// The near misses are refused whole: "scale = 1.5" is not cut to 1, and "volume = 150" is not held
// at 100.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsBadLine,
    ::testing::Values(
        BadLine{"colour = blue", "unknown setting \"colour\" (the settings are scale, fullscreen, volume, printer, "
                                 "printer.encoding, drive.X)"},
        BadLine{"scale = abc", "scale takes a whole number from 1"},
        BadLine{"scale = 1.5", "scale takes a whole number from 1"},
        BadLine{"fullscreen = maybe", "fullscreen takes yes or no"},
        BadLine{"volume = loud", "volume takes a share from 0 to 1 or a percentage to 100"},
        BadLine{"volume = 150", "volume takes a share from 0 to 1 or a percentage to 100"},
        BadLine{"printer.encoding = latin2", "printer.encoding takes utf8 or cp852"},
        BadLine{"drive.D =", "a drive.X setting takes a folder"},
        BadLine{"just some words", "expected key = value"}));

// A comment line and a blank line pass in silence too.
TEST(Settings, GoodLinesGiveNoWarning) {
    Settings s = Settings::parse("# a comment\n\nscale = 3\nfullscreen = Yes\nvolume = 0.4\nprinter = | lp\n"
                                 "printer.encoding = cp852\ndrive.d = ~/dos\n", "console.conf");
    EXPECT_TRUE(s.warnings().empty());
    // Values are kept as written: "Yes" is accepted but not turned to lower case.
    EXPECT_EQ(s.get("fullscreen"), "Yes");
    EXPECT_EQ(s.get("printer"), "| lp");
    // The drive letter is stored in upper case, so `drive.d` is found under 'D'.
    EXPECT_EQ(s.drives().at('D'), "~/dos");
}

}  // namespace
