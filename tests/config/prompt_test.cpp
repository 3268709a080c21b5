// Answers read from standard input, one line per question.
#include "config/prompt.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/capture_stderr.hpp"

namespace {

// Standard input replaced by a pipe that holds the given bytes and then ends.
struct FeedStdin {
    int saved = ::dup(STDIN_FILENO);
    explicit FeedStdin(const std::string& bytes) {
        int fds[2];
        if (::pipe(fds) != 0 || ::write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("cannot feed standard input");
        ::close(fds[1]);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    ~FeedStdin() {
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    }
};

} // namespace

TEST(PromptLine, AsksOnStderrAndReadsOneTrimmedLineAtATime) {
    FeedStdin input(" \t yes\xC2\xA0\r\nsecond\nlast");
    CaptureStderr err;
    EXPECT_EQ(prompt_line("Overwrite? [y/N] "), "yes");
    EXPECT_EQ(prompt_line("Next: "), "second");
    EXPECT_EQ(prompt_line(""), "last");
    EXPECT_EQ(prompt_line("Gone: "), "");
    EXPECT_EQ(err.text(), "Overwrite? [y/N] Next: Gone: ");
}

TEST(PromptLine, InvalidUtf8GivesAnEmptyAnswerAndTheNextLineStillReads) {
    FeedStdin input("y\xff\nn\n");
    CaptureStderr err;
    EXPECT_EQ(prompt_line("? "), "");
    EXPECT_EQ(prompt_line("? "), "n");
}
