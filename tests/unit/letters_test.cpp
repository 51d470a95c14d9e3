// The letter conversion: the 7-bit Croatian letter code into code page 852, apostrophes into commas.
#include <gtest/gtest.h>

#include "platform/text/letters.h"

namespace {

// Runs convertLetters over a table of texts and then over every byte value. The table fixes what
// each source character turns into, and the last test fixes that the remaining bytes pass through
// and that the length is kept.
struct LetterCase {
    std::string text;
    std::string converted;
};

class Letters : public ::testing::TestWithParam<LetterCase> {};

TEST_P(Letters, ConvertByTheTable) {
    EXPECT_EQ(convertLetters(GetParam().text), GetParam().converted);
    // Converting twice must equal converting once, so no result may itself be a source character:
    // ' becomes a comma, and a comma stays.
    EXPECT_EQ(convertLetters(GetParam().converted), GetParam().converted) << "a converted text stays as it is";
}

// Some literals are split because a hex escape takes in every hex digit after it: "\xAC" "a"
// written as one would read as \xACa.
INSTANTIATE_TEST_SUITE_P(
    Texts, Letters,
    ::testing::Values(LetterCase{"", ""},
                      LetterCase{"Plain letters 0123 and blanks", "Plain letters 0123 and blanks"},
                      LetterCase{"^a{", "\xAC" "a" "\xE7"},
                      LetterCase{"^]\\[@{|`~}'", "\xAC\x8F\xD1\xE6\xA6\xE7\xD0\xA7\x9F\x86,"},
                      LetterCase{"c:\\tekst", "c:\xD1tekst"},
                      LetterCase{"D'Artagnan's", "D,Artagnan,s"},
                      LetterCase{"~a{e `uti", "\x9F" "a\xE7" "e \xA7uti"},
                      LetterCase{"\xAC\x8F\xD1\xE6\xA6 \x80\xFF", "\xAC\x8F\xD1\xE6\xA6 \x80\xFF"}));

TEST(Letters, EveryOtherByteIsCopiedAndTheLengthKept) {
    const std::string sources = "^]\\[@{|`~}'";
    std::string all;
    // The string starts with a zero byte, so a conversion that stopped there would fail the length
    // check.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string converted = convertLetters(all);
    ASSERT_EQ(converted.size(), all.size());
    for (int b = 0; b < 256; ++b) {
        bool source = sources.find(static_cast<char>(b)) != std::string::npos;
        if (source)
            EXPECT_NE(converted[b], all[b]) << "byte " << b << " must not survive";
        else
            EXPECT_EQ(converted[b], all[b]) << "byte " << b << " is copied";
    }
}

}  // namespace
