// The lenient whole-file reader: regular files only, valid UTF-8 only, within the reader's limit.
#include "base/file_reading.hpp"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/descriptors.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

// Both whole-file readers over one table: the one with a status query, and the one for short
// texts that has only its positioned reads to tell a file from anything else.
TEST(ReadTextFile, OnlyARegularFileWithValidUtf8WithinItsLimitIsRead) {
    // Above the short reader's first read, so that reading on is tested too.
    constexpr std::size_t LIMIT = 1000;
    TempDir dir;
    write_file(dir / "config", "size = 64\n");
    write_file(dir / "at_limit", std::string(LIMIT, 'x'));
    write_file(dir / "over_limit", std::string(LIMIT + 1, 'x'));
    write_file(dir / "latin1", "caf\xe9\n");
    write_file(dir / "empty", "");
    fs::create_directory(dir / "directory");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fed_fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink("config", dir / "link");
    // A FIFO with a writer and a counter's text waiting in it: a plain read would take it.
    const UniqueFd feeder(::open((dir / "fed_fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(feeder);
    ASSERT_EQ(::write(feeder.get(), "42\n", 3), 3);
    const std::optional<std::string> none;
    const struct {
        std::string path;
        std::optional<std::string> contents;
        std::optional<std::string> short_contents;
    } cases[] = {
        {dir / "config", "size = 64\n", "size = 64\n"},
        {dir / "link", "size = 64\n", "size = 64\n"},
        {dir / "empty", "", ""},
        {dir / "at_limit", std::string(LIMIT, 'x'), std::string(LIMIT, 'x')},
        {dir / "over_limit", none, none},
        {dir / "latin1", none, none},
        {dir / "missing", none, none},
        {dir / "directory", none, none},
        // Without a writer a FIFO would block the reader for ever, and /dev/zero never ends.
        {dir / "fifo", none, none},
        {dir / "fed_fifo", none, none},
        {dir / "zero", none, none},
        // Only a status query tells /dev/null from an empty file.
        {"/dev/null", none, ""},
    };
    // A reader stuck on the FIFO fails the test instead of hanging it.
    ::alarm(10);
    for (const auto& c : cases) {
        EXPECT_EQ(read_text_file(c.path, LIMIT), c.contents) << c.path;
        EXPECT_EQ(read_short_text_file(c.path, LIMIT), c.short_contents) << c.path;
    }
    ::alarm(0);
    // The kernel's own files are regular files that report a size of 0, and this one is longer
    // than the short reader's first read.
    for (const auto& status : {read_text_file("/proc/self/status", 65536),
                               read_short_text_file("/proc/self/status", 65536)}) {
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->starts_with("Name:")) << *status;
        EXPECT_NE(status->find("VmPeak"), std::string::npos) << *status;
    }
}
