// The free-display rule: each mark a server leaves makes its display held, and only while it is
// there.
#include "support/free_display.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <system_error>

#include "support/temp_dir.hpp"

namespace {

// A path of a server's that the test makes, removed whatever the test does.
struct MarkOnDisk {
    std::string path;
    ~MarkOnDisk() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove(path, ignored);
    }
};

TEST(FreeDisplay, EachMarkOfAServerHoldsItsDisplay) {
    // X servers make this folder world-writable and sticky; make it so where none has run.
    if (!std::filesystem::exists("/tmp/.X11-unix")) {
        std::filesystem::create_directory("/tmp/.X11-unix");
        ::chmod("/tmp/.X11-unix", 01777);
    }
    enum class Mark { AbstractName, File, DanglingLink };
    const struct {
        const char* what;
        Mark mark;
        std::string prefix {}, suffix {}; // around the number, for the marks on disk
    } cases[] = {
        {"the abstract name alone, as a server behind its own /tmp holds it", Mark::AbstractName},
        {"a socket file", Mark::File, "/tmp/.X11-unix/X", ""},
        {"a lock file", Mark::File, "/tmp/.X", "-lock"},
        {"a lock file that is a dangling link", Mark::DanglingLink, "/tmp/.X", "-lock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int number = free_display(6600);
        {
            UniqueFd name;
            MarkOnDisk mark;
            if (c.mark != Mark::AbstractName)
                mark.path = c.prefix + std::to_string(number) + c.suffix;
            if (c.mark == Mark::AbstractName)
                name = bind_display_name(number);
            else if (c.mark == Mark::File)
                write_file(mark.path, "");
            else
                std::filesystem::create_symlink("/nonexistent/lock", mark.path);
            ASSERT_TRUE(c.mark != Mark::AbstractName || name);
            EXPECT_FALSE(display_is_free(number));
            EXPECT_GT(free_display(number), number);
        }
        EXPECT_TRUE(display_is_free(number));
    }
}

} // namespace
