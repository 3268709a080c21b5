// How failures read after "Error: ".
#include "base/error.hpp"

#include <gtest/gtest.h>

TEST(ErrorText, OwnMessagesAreQuotedWithEscapes) {
    EXPECT_EQ(
        describe_fatal(Error::own("No font found. Install a monospace font or use --font <path>")),
        "\"No font found. Install a monospace font or use --font <path>\"");
    EXPECT_EQ(describe_fatal(Error::own("a \"b\" \\ c\nd\te\x01")),
              "\"a \\\"b\\\" \\\\ c\\nd\\te\\x01\"");
}

TEST(ErrorText, QuotingEscapesEveryControlCharacter) {
    const struct {
        std::string text, expected;
    } cases[] = {
        {"\x1b[2J\x1b]0;title\x07", "\"\\x1b[2J\\x1b]0;title\\x07\""},
        {"\b\x7f\r", "\"\\x08\\x7f\\r\""},
        {std::string("\0", 1), "\"\\0\""},
        // The C1 controls of UTF-8 (U+0080..U+009F); U+00A0 and later are text.
        {"\xc2\x85 \xc2\x9b"
         "1m \u00a0\u00e9",
         "\"\\u{85} \\u{9b}1m \u00a0\u00e9\""},
        // A lone 0xC2 or one before a byte outside the C1 range stays as it is.
        {"\xc2", "\"\xc2\""},
        {"\xc2\xa0", "\"\xc2\xa0\""},
        // Bytes outside UTF-8: 0x9B is CSI to a terminal that reads eight-bit characters, so
        // the bytes 0x80..0x9F are escaped; a Latin-1 letter stays as it is.
        {"\x9b"
         "2J \xe9t\xe9 \xc2\x9b\x9b",
         "\"\\x9b2J \xe9t\xe9 \\u{9b}\\x9b\""},
        // A cut-off sequence: its lead byte stays, its byte 0x82 is escaped.
        {"\xe2\x82\xac \xe2\x82", "\"\xe2\x82\xac \xe2\\x82\""},
        // Bidirectional embeddings, overrides and isolates, and the line and paragraph
        // separators; the marks beside them are text.
        {"\u202a\u202e\u2066\u2069\u2028\u2029 \u2029x \u200f\u2065\u206a",
         "\"\\u{202a}\\u{202e}\\u{2066}\\u{2069}\\u{2028}\\u{2029} \\u{2029}x "
         "\u200f\u2065\u206a\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoted(c.text), c.expected) << c.text;
}

TEST(ErrorText, SystemErrorsCarryTextNumberAndName) {
    EXPECT_EQ(error_text(Error::os(2)), "No such file or directory (os error 2)");
    EXPECT_EQ(describe_fatal(Error::os(13, "cannot write /x")),
              "cannot write /x: Permission denied (os error 13, EACCES)");
}

TEST(ErrorText, OutsideTextInAnErrorIsEscapedOnceWhereverItIsPrinted) {
    // Own messages and what a system call was doing hold a path raw; the printing escapes it.
    EXPECT_EQ(describe_fatal(Error::os(13, "cannot write /a\nb\x1b")),
              "cannot write /a\\nb\\x1b: Permission denied (os error 13, EACCES)");
    EXPECT_EQ(error_text(Error::own("not following /a\nb\u202e")), "not following /a\\nb\\u{202e}");
    EXPECT_EQ(describe_fatal(Error::own("not following /a\nb")), "\"not following /a\\nb\"");
    // An X11 message quoted its outside parts when it was built.
    EXPECT_EQ(error_text(Error::x11("cannot open display \":1\"")), "cannot open display \":1\"");
    EXPECT_EQ(escaped("plain /path \u00e9"), "plain /path \u00e9");
}

TEST(ErrorText, ADoubleQuoteIsEscapedOnlyBetweenDoubleQuotes) {
    const std::string name = R"(/a"b\c)";
    EXPECT_EQ(escaped(name), R"(/a"b\\c)");
    EXPECT_EQ(quoted(name), R"("/a\"b\\c")");
    EXPECT_EQ(error_text(Error::own("cannot read " + name)), R"(cannot read /a"b\\c)");
    EXPECT_EQ(describe_fatal(Error::own("cannot read " + name)), R"("cannot read /a\"b\\c")");
    EXPECT_EQ(describe_fatal(Error::os(13, "cannot write " + name)),
              R"(cannot write /a"b\\c: Permission denied (os error 13, EACCES))");
}
