// The lenient whole-file reader: regular files only, valid UTF-8 only, within the reader's limit.
#include "base/file_reading.hpp"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

TEST(ReadTextFile, OnlyARegularFileWithValidUtf8WithinItsLimitIsRead) {
    constexpr std::size_t LIMIT = 64;
    TempDir dir;
    write_file(dir / "config", "size = 64\n");
    write_file(dir / "at_limit", std::string(LIMIT, 'x'));
    write_file(dir / "over_limit", std::string(LIMIT + 1, 'x'));
    write_file(dir / "latin1", "caf\xe9\n");
    fs::create_directory(dir / "directory");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink("config", dir / "link");
    const struct {
        std::string path;
        std::optional<std::string> contents;
    } cases[] = {
        {dir / "config", "size = 64\n"},
        {dir / "link", "size = 64\n"},
        {dir / "at_limit", std::string(LIMIT, 'x')},
        {dir / "over_limit", std::nullopt},
        {dir / "latin1", std::nullopt},
        {dir / "missing", std::nullopt},
        {dir / "directory", std::nullopt},
        // Without a writer a FIFO would block the reader for ever, and /dev/zero never ends.
        {dir / "fifo", std::nullopt},
        {dir / "zero", std::nullopt},
        {"/dev/null", std::nullopt},
    };
    // A reader stuck on the FIFO fails the test instead of hanging it.
    ::alarm(10);
    for (const auto& c : cases)
        EXPECT_EQ(read_text_file(c.path, LIMIT), c.contents) << c.path;
    ::alarm(0);
    // The kernel's own files are regular files that report a size of 0.
    const std::optional<std::string> status = read_text_file("/proc/self/status", 65536);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->starts_with("Name:")) << *status;
}
