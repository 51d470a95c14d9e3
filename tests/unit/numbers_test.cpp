// Number forms, rounding, the parsing of typed numbers and the random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "platform/text/numbers.h"
#include "tests/harness/harness.h"

namespace {

// Pins down how numbers are printed, rounded, read and drawn at random, mostly through tables of
// an input and its exact result. Each table has a struct for its rows, a parameterised test that
// applies one function to a row, and the rows themselves, so a new case is usually just a new row.
// The random generator has state, so its tests depend on the order of the calls.
struct PlainCase {
    float value;
    const char* text;
};

class PlainNumber : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainNumber, PrintsSignDigitsAndTrailingBlank) {
    const PlainCase& c = GetParam();
    EXPECT_EQ(plainNumber(c.value), c.text) << "value " << c.value;
    const std::string text = c.text;
    // numberToText gives the same text without the trailing blank but keeps the sign place: 0.5 is
    // " .5 " in one and " .5" in the other.
    EXPECT_EQ(numberToText(c.value), text.substr(0, text.size() - 1)) << "number to text of " << c.value;
}

// At most seven significant digits are shown: 1234567 still prints plainly, while 12345678 becomes
// 1.234568E+07. On the small side .0000012 stays plain and 1.23E-06 does not.
INSTANTIATE_TEST_SUITE_P(Table, PlainNumber, testing::Values(
    PlainCase{0.0f, " 0 "},
    PlainCase{-0.0f, " 0 "},
    PlainCase{0.5f, " .5 "},
    PlainCase{-0.5f, "-.5 "},
    PlainCase{-0.001f, "-.001 "},
    PlainCase{12.345f, " 12.345 "},
    PlainCase{301.3f, " 301.3 "},           // the float is 301.29998779...
    PlainCase{0.1f + 0.2f, " .3 "},
    PlainCase{1234567.0f, " 1234567 "},
    PlainCase{12345678.0f, " 1.234568E+07 "},
    PlainCase{10000000.0f, " 1E+07 "},
    PlainCase{-98765432.0f, "-9.876543E+07 "},
    PlainCase{100.0f, " 100 "},
    PlainCase{1.0f / 3.0f, " .3333333 "},
    PlainCase{2.0f / 3.0f, " .6666667 "},
    PlainCase{123.4567f, " 123.4567 "},
    PlainCase{0.000001f, " .000001 "},
    PlainCase{0.0000012f, " .0000012 "},
    PlainCase{0.00000123f, " 1.23E-06 "},
    PlainCase{1e-07f, " 1E-07 "},
    PlainCase{1.5e-10f, " 1.5E-10 "},
    PlainCase{3.4028235e38f, " 3.402823E+38 "},
    PlainCase{1e-45f, " 1.401298E-45 "}));

TEST(PlainNumber, InfinityAndNanGiveText) {
    // Infinity and NaN keep the layout of a number, with a sign place in front and a blank behind.
    EXPECT_EQ(plainNumber(std::numeric_limits<float>::infinity()), " INF ");
    EXPECT_EQ(plainNumber(-std::numeric_limits<float>::infinity()), "-INF ");
    EXPECT_EQ(plainNumber(std::numeric_limits<float>::quiet_NaN()), " NAN ");
}

struct FormatCase {
    const char* format;
    float value;
    const char* text;
};

class FormatNumber : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, RoundsAndRightAligns) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatNumber(c.format, c.value), c.text) << "format \"" << c.format << "\" value " << c.value;
}

// The # signs set the width, and a number that needs more is printed in full behind a %. -1234567
// fills the eight places exactly, while -12345678 needs nine and gets the mark. Other characters
// of the format are copied, as in "Total   42.".
INSTANTIATE_TEST_SUITE_P(Table, FormatNumber, testing::Values(
    FormatCase{"########", 493.8f, "     494"},
    FormatCase{"########", 0.0f, "       0"},
    FormatCase{"########", 2.5f, "       3"},       // halves away from zero
    FormatCase{"########", -2.5f, "      -3"},
    FormatCase{"########", -0.4f, "       0"},      // no "-0"
    FormatCase{"########", 12345678.0f, "12345678"},
    FormatCase{"########", -1234567.0f, "-1234567"},
    FormatCase{"########", -12345678.0f, "%-12345678"},
    FormatCase{"########", 123456789.0f, "%123456792"}, // the float nearest 123456789
    FormatCase{"###", 3.4028235e38f, "%340282346638528859811704183484516925440"},
    FormatCase{"Total ####.", 42.0f, "Total   42."}));

TEST(FormatNumber, InfinityGivesText) {
    EXPECT_EQ(formatNumber("####", std::numeric_limits<float>::infinity()), " INF");
    // The minus counts towards the width: -INF takes four places where the format has two.
    EXPECT_EQ(formatNumber("##", -std::numeric_limits<float>::infinity()), "%-INF");
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    // The large values catch shortcuts: 4503599627370495.5 lies just below 2^52, where doubles
    // lose their last fraction bit, and 1e300 fits no 64-bit integer.
    const std::pair<double, double> cases[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2},
        {2.4999, 2}, {2.5001, 3}, {-2.6, -3}, {7, 7}, {-184, -184}, {0, 0}, {1e300, 1e300},
        {4503599627370495.5, 4503599627370496}, {-4503599627370494.5, -4503599627370494},
        {9007199254740992.0, 9007199254740992.0}, {-9223372036854775808.0, -9223372036854775808.0}};
    // -0.0 and 0 compare equal, so the sign of a zero result is left open.
    for (auto [in, out] : cases) EXPECT_EQ(roundHalfEven(in), out) << "round " << in;
}

struct ParseCase {
    const char* text;
    bool ok;
    float value;
};

class ParseNumber : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumber, AcceptsWhatAPromptedReadTakes) {
    const ParseCase& c = GetParam();
    // No row expects -777, so a write to value on a rejected text shows up.
    float value = -777;
    EXPECT_EQ(parseNumber(c.text, value), c.ok) << "text \"" << c.text << "\"";
    if (c.ok) EXPECT_FLOAT_EQ(value, c.value) << "text \"" << c.text << "\"";
    else EXPECT_EQ(value, -777) << "a rejected text leaves the value alone";
}

// An empty or blank text counts as 0, and D works as an exponent letter like E. A number too small
// for a float is accepted as 0, but one too large, such as 1e39, is refused.
INSTANTIATE_TEST_SUITE_P(Table, ParseNumber, testing::Values(
    ParseCase{"12", true, 12},
    ParseCase{"  -3.25  ", true, -3.25f},
    ParseCase{"+7", true, 7},
    ParseCase{".5", true, 0.5f},
    ParseCase{"-.5", true, -0.5f},
    ParseCase{"5.", true, 5},
    ParseCase{"1E3", true, 1000},
    ParseCase{"1e-2", true, 0.01f},
    ParseCase{"2D+2", true, 200},
    ParseCase{"1e-60", true, 0},
    ParseCase{"0.001e-400", true, 0},
    ParseCase{"", true, 0},
    ParseCase{"   ", true, 0},
    ParseCase{"abc", false, 0},
    ParseCase{"12a", false, 0},
    ParseCase{"1.2.3", false, 0},
    ParseCase{"--1", false, 0},
    ParseCase{"-", false, 0},
    ParseCase{".", false, 0},
    ParseCase{"1 2", false, 0},
    ParseCase{"1E", false, 0},
    ParseCase{"&H1F", false, 0},
    ParseCase{"1e39", false, 0},
    ParseCase{"-4e38", false, 0},
    ParseCase{"1e400", false, 0}));

TEST(ParseNumber, LongTextsDoNotBreakIt) {
    float value = 0;
    EXPECT_FALSE(parseNumber(std::string(1000, '9'), value)) << "a 1000-digit number is beyond a float";
    EXPECT_FALSE(parseNumber(std::string(1000, 'x'), value));
    // Also 1000 characters long, but its value is 0, so length alone is no ground for refusal.
    EXPECT_TRUE(parseNumber("0." + std::string(998, '0'), value));
    EXPECT_EQ(value, 0);
}

TEST(RandomGenerator, ValuesLieInTheUnitIntervalAndSpread) {
    RandomGenerator random;
    int buckets[10] = {};
    for (int i = 0; i < 10000; ++i) {
        const float r = random.next();
        ASSERT_GE(r, 0.0f);
        // Must come before the count below: a value of 1 would index buckets[10], one past the
        // end.
        ASSERT_LT(r, 1.0f);
        ++buckets[static_cast<int>(r * 10)];
    }
    // 10000 draws over ten buckets make 1000 each; 850 to 1150 pass.
    for (int b : buckets) EXPECT_NEAR(b, 1000, 150) << "each tenth of [0, 1) gets its share";
}

TEST(RandomGenerator, ResetRestartsTheSequence) {
    RandomGenerator random;
    const float first = random.next(), second = random.next();
    // Moves the generator one step further, so the reset has to go back over three draws to the
    // start.
    random.next();
    random.reset();
    EXPECT_EQ(random.next(), first);
    EXPECT_EQ(random.next(), second);
}

TEST(RandomGenerator, ReseedWithTheSameSecondStillGivesNewNumbers) {
    // Reseeding with one seed again and again, as a program does within one second, must not
    // restart the sequence.
    RandomGenerator random;
    // A set drops duplicates, so a single repeated number among the 50 draws leaves it short.
    // Reseeding must therefore build on the present state and not replace it by the seed alone.
    std::set<float> seen;
    for (int attempt = 0; attempt < 50; ++attempt) {
        random.reseed(17);
        seen.insert(random.next());
    }
    EXPECT_EQ(seen.size(), 50u);

    RandomGenerator a, b;
    a.reseed(3);
    b.reseed(4);
    EXPECT_NE(a.next(), b.next()) << "different seeds give different numbers";
    RandomGenerator c, d;
    // c and d are fresh and have drawn nothing, so their states agree before the seed goes in.
    c.reseed(5);
    d.reseed(5);
    EXPECT_EQ(c.next(), d.next()) << "the same state and seed give the same numbers";
}

// A result is stored as a single when it fits, halfway to the next power of two included as the
// largest single; beyond that, or not a number, it is the Overflow error.
struct SingleCase {
    double value;
    const char* error;  // "" when it is stored
};

class ToSingle : public ::testing::TestWithParam<SingleCase> {};

TEST_P(ToSingle, StoresWhatFitsAndRefusesTheRest) {
    const SingleCase& c = GetParam();
    // When toSingle refuses a value, the comparison inside is not reached; runtimeErrorOf then
    // returns the error's text, and "(no error)" when the code runs through.
    std::string error = runtimeErrorOf([&] {
        float stored = toSingle(c.value);
        EXPECT_EQ(stored, static_cast<float>(c.value)) << c.value;
    });
    EXPECT_EQ(error, *c.error ? c.error : "(no error)") << c.value;
}

// The largest single is 0x1.fffffep+127 and the next step would be 2^128, with 0x1.ffffffp+127
// halfway between. 3.4028235e38 is a little above the largest single but below halfway, so it is
// stored. 1e-50 is stored as 0 and raises no error.
INSTANTIATE_TEST_SUITE_P(Edge, ToSingle, ::testing::Values(
    SingleCase{3.4028235e38, ""}, SingleCase{-3.4028235e38, ""},
    SingleCase{static_cast<double>(std::numeric_limits<float>::max()), ""},
    SingleCase{0x1.fffffefffffffp+127, ""},  // just below halfway: rounds down to the largest single
    SingleCase{0x1.ffffffp+127, "Overflow"},  // halfway: the tie goes to infinity
    SingleCase{3.5e38, "Overflow"}, SingleCase{-3.5e38, "Overflow"}, SingleCase{1e300, "Overflow"},
    SingleCase{std::numeric_limits<double>::infinity(), "Overflow"},
    SingleCase{-std::numeric_limits<double>::infinity(), "Overflow"},
    SingleCase{std::numeric_limits<double>::quiet_NaN(), "Overflow"},
    SingleCase{1e-50, ""}, SingleCase{0.1, ""}, SingleCase{-0.0, ""}));

TEST(Quotient, DivisionByZeroIsAnError) {
    EXPECT_EQ(quotient(7, 2), 3.5);
    EXPECT_EQ(runtimeErrorOf([] { quotient(1, 0); }), "Division by zero");
    // -0.0 equals zero and counts as such, and 0 divided by it is the same error rather than NaN.
    EXPECT_EQ(runtimeErrorOf([] { quotient(0, -0.0); }), "Division by zero");
}

}  // namespace
