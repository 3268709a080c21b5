// Whole-file reads: the lenient reader takes regular files only, and descriptors have one owner.
#include "text/files.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

TEST(ReadTextFile, OnlyARegularFileWithValidUtf8IsRead) {
    TempDir dir;
    write_file(dir / "config", "size = 64\n");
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
        EXPECT_EQ(read_text_file(c.path), c.contents) << c.path;
    ::alarm(0);
    // The kernel's own files are regular files that report a size of 0.
    const std::optional<std::string> status = read_text_file("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->starts_with("Name:")) << *status;
}

TEST(UniqueFd, ClosesWhatItOwnsOnceAndHandsItOver) {
    auto is_open = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    int fd = -1;
    {
        UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        fd = first.get();
        ASSERT_TRUE(first);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), fd);
        UniqueFd third;
        third = std::move(second);
        EXPECT_TRUE(is_open(fd));
    }
    EXPECT_FALSE(is_open(fd));

    UniqueFd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    fd = kept.release();
    EXPECT_FALSE(kept);
    EXPECT_TRUE(is_open(fd));
    ::close(fd);
}
