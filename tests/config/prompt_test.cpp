// Answers read from standard input, one line per question, and which of them say yes.
#include "config/prompt.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

#include "support/capture_stderr.hpp"

namespace {

// Standard input replaced by a pipe that holds the given bytes and then ends, or, with
// Ending::ReadError, a non-blocking pipe whose writer stays open, so that a read past the bytes
// fails with EAGAIN.
enum class Ending { EndOfInput, ReadError };

struct FeedStdin {
    int saved = ::dup(STDIN_FILENO);
    int writer = -1;
    explicit FeedStdin(const std::string& bytes, Ending ending = Ending::EndOfInput) {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("cannot feed standard input");
        writer = fds[1];
        if (bytes.size() > 65536)
            ::fcntl(writer, F_SETPIPE_SZ, static_cast<int>(bytes.size()));
        if (::write(writer, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("cannot feed standard input");
        if (ending == Ending::EndOfInput)
            close_writer();
        else
            ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        ::dup2(fds[0], STDIN_FILENO);
        ::close(fds[0]);
    }
    void close_writer() {
        ::close(writer);
        writer = -1;
    }
    ~FeedStdin() {
        if (writer >= 0)
            close_writer();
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

TEST(PromptLine, AReadErrorGivesWhatWasReadSoFar) {
    FeedStdin input(" no line feed yet ", Ending::ReadError);
    CaptureStderr err;
    EXPECT_EQ(prompt_line("? "), "no line feed yet");
    EXPECT_EQ(prompt_line("? "), "");
}

TEST(PromptLine, OnlyTheFirst64KiBOfALineCount) {
    const std::string long_line(70000, 'a');
    // A two-byte character across the limit is dropped whole, so the answer stays valid text.
    const std::string straddling = std::string(65535, 'b') + "\xC3\xA9" + "b";
    FeedStdin input(long_line + "\nnext\n" + straddling + "\n");
    CaptureStderr err;
    EXPECT_EQ(prompt_line("? "), std::string(65536, 'a'));
    EXPECT_EQ(prompt_line("? "), "next");
    EXPECT_EQ(prompt_line("? "), std::string(65535, 'b'));
}

TEST(ConfigAnswers, OnlyTheFourYesFormsAgree) {
    for (const char* yes : {"y", "Y", "yes", "YES"})
        EXPECT_TRUE(is_yes(yes)) << yes;
    for (const char* no : {"", "n", "Yes", "yES", "ye", "yes ", "no", "oui"})
        EXPECT_FALSE(is_yes(no)) << no;
}
