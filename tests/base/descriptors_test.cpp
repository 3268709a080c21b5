// Descriptors have one owner, which closes them.
#include "base/descriptors.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <utility>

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

// Descriptor 0 is a descriptor like any other: a program started with standard input closed
// gets it from its first open.
TEST(UniqueFd, OwnsDescriptorZeroToo) {
    const int saved = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved, 0);
    for (const bool by_reset : {false, true}) {
        ASSERT_EQ(::dup2(saved, STDIN_FILENO), STDIN_FILENO);
        {
            UniqueFd zero(STDIN_FILENO);
            EXPECT_TRUE(zero);
            if (by_reset)
                zero.reset();
        }
        EXPECT_EQ(::fcntl(STDIN_FILENO, F_GETFD), -1) << (by_reset ? "reset" : "end of life");
    }
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
}
