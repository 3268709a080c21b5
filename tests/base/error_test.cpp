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

TEST(ErrorText, SystemErrorsCarryTextNumberAndName) {
    EXPECT_EQ(error_text(Error::os(2)), "No such file or directory (os error 2)");
    EXPECT_EQ(describe_fatal(Error::os(13, "cannot write /x")),
              "cannot write /x: Permission denied (os error 13, EACCES)");
}
