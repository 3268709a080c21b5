// The shared text rules: White_Space trimming, UTF-8 and unsigned numbers.
#include "base/text_rules.hpp"

#include <gtest/gtest.h>

// Holds the text helpers to exact results for fixed inputs, with no state shared between the
// tests. The trim and number rules run from tables of input and expected value, and a failing row
// prints its input, so a new edge case is one more row. The remaining tests call their helper
// directly, once for each rule.
TEST(TextRules, TrimRemovesEveryWhiteSpaceCharacterAtBothEnds) {
    struct Case {
        std::string input, expected;
    } cases[] = {
        {"  a b \t\r\n", "a b"},
        {"\u00A0\u1680x\u2000\u200A\u2028\u2029\u202F\u205F\u3000\u0085", "x"},
        {"\v\f a", "a"},
        {"\u200B", "\u200B"}, // zero width space is not White_Space
        {"", ""},
        {" \t ", ""},
        {"\u00E9 ", "\u00E9"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(trim(input), expected) << input;
}

TEST(TextRules, Utf8Validation) {
    EXPECT_TRUE(is_valid_utf8("plain \u00E9\u20AC\U0001F600"));
    EXPECT_FALSE(is_valid_utf8("\xFF"));
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));         // overlong
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));     // surrogate
    EXPECT_FALSE(is_valid_utf8("\xE2\x82"));         // truncated
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80")); // above U+10FFFF
    // The lone \xFF becomes one U+FFFD, and so does the cut-off pair \xE2\x82: one mark for the
    // pair, not one for each byte. The literal is split after \xFF because a hex escape takes in
    // every hex digit that follows, and b is one.
    EXPECT_EQ(utf8_lossy("a\xFF"
                         "b\xE2\x82"),
              "a\uFFFDb\uFFFD");
}

// One leading plus and leading zeros are allowed; otherwise the whole text must be ASCII digits.
// 18446744073709551615 is the largest 64-bit value, and one more must give nullopt instead of
// wrapping round to 0.
TEST(TextRules, UnsignedNumberRule) {
    struct Case {
        std::string input;
        std::optional<std::uint64_t> expected;
    } cases[] = {
        {"0", 0},
        {"+96", 96},
        {"096", 96},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-1", std::nullopt},
        {"++1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"4 2", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
        {"\u0661", std::nullopt}, // Arabic-Indic digit one: not ASCII
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(parse_unsigned(input), expected) << input;
}

TEST(TextRules, SplitWhiteSpaceGivesNoEmptyFields) {
    const auto fields = split_white_space("  eth0\t00000000 \u00A0 0102A8C0\n");
    // Stops the test here when the count is wrong, since the lines below index the fields.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0], "eth0");
    EXPECT_EQ(fields[1], "00000000");
    EXPECT_EQ(fields[2], "0102A8C0");
    EXPECT_TRUE(split_white_space(" \t").empty());
}

TEST(TextRules, Utf8PrefixEndsOnACharacterBoundary) {
    EXPECT_EQ(utf8_prefix("enp0s31f6", 6), "enp0s3");
    EXPECT_EQ(utf8_prefix("wlan0", 6), "wlan0");
    EXPECT_EQ(utf8_prefix("abcde\u00E9f", 6), "abcde"); // é would straddle byte 6
    EXPECT_EQ(utf8_prefix("abcd\u00E9f", 6), "abcd\u00E9");
}
