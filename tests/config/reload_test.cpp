// The reload's settings: a missing file is written from the running settings, then the file
// is read and the options laid over it.
#include "config/reload.hpp"

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>

#include "base/descriptors.hpp"
#include "support/capture_stderr.hpp"
#include "support/expected_config.hpp"
#include "support/print_settings.hpp"
#include "support/system_call_kill.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// The real procfs, which names the new files.
const std::string PROC_ROOT = "/proc";

// The first entry stands for the program's own name, so this list holds no option and the file's
// values come through unchanged.
const Arguments NO_OPTIONS = {"wireGauge"};

Settings size_of(std::uint64_t size) {
    return {.startup = {.size = size}};
}

} // namespace

// The blocks share one path and must stay in this order: the first creates the file with size 64,
// and the second needs that file to show that it is left alone.
TEST(ReloadSettings, WritesOnlyWhenNothingIsThereThenReads) {
    TempDir dir;
    const std::string path = dir / ".config/wireGauge/config";
    {
        CaptureStderr err;
        EXPECT_TRUE(reload_writes_config(path));
        // The interface found, wlan0, goes into the file only as a commented-out line, so reading
        // the file back leaves the interface unset and the result equals size_of(64).
        EXPECT_EQ(reload_settings(path, size_of(64), NO_OPTIONS, "wlan0", PROC_ROOT), size_of(64));
        EXPECT_EQ(err.text(), "wireGauge: wrote default config to " + path + "\n");
        EXPECT_EQ(read_file(path),
                  expected_config({{"interface", "# interface = wlan0  (auto-detected)"},
                                   {"size", "size = 64"}}));
    }
    {
        CaptureStderr err;
        EXPECT_FALSE(reload_writes_config(path));
        // The running size is 128 and the file says 64, so the result shows which of the two was
        // used.
        EXPECT_EQ(reload_settings(path, size_of(128), NO_OPTIONS, std::nullopt, PROC_ROOT),
                  size_of(64))
            << "an existing file is never rewritten, and it is what the reload reads";
        EXPECT_EQ(err.text(), "");
    }
    {
        CaptureStderr err;
        // Quiet in the running settings drops the line about the written file. The result is not
        // needed here; the check after this block looks for the file itself.
        reload_settings(dir / "quiet/config", Settings {.live = {.quiet = true}}, NO_OPTIONS,
                        std::nullopt, PROC_ROOT);
        EXPECT_FALSE(reload_writes_config(std::nullopt));
        // The running size of 64 does not survive: with no path there is no file to carry it, so
        // the result is a plain Settings.
        EXPECT_EQ(reload_settings(std::nullopt, size_of(64), NO_OPTIONS, std::nullopt, PROC_ROOT),
                  Settings {})
            << "without HOME nothing is written, and the defaults come back";
        EXPECT_EQ(err.text(), "");
    }
    // Without this check, the empty stderr above could also mean that nothing had been written.
    EXPECT_TRUE(fs::exists(dir / "quiet/config"));
}

// The options count as at start-up: over the file read anew, and in what a missing file is
// written from only through the running settings.
TEST(ReloadSettings, LaysTheOptionsOverTheFile) {
    TempDir dir;
    const std::string path = dir / "config";
    // Each line meets the options differently: the size is overridden, the unknown theme is
    // replaced by a known one, and left_click has no option against it and must stay.
    write_file(path, "size = 64\ntheme = no such theme\nleft_click = a\n");
    const Arguments options = {"wireGauge", "--size", "128", "--theme", "zenburn", "--quiet"};
    // The file exists, so the running settings, here the defaults, are not written to it. Size 128
    // and quiet come from the options, "a" from the file, and both colours from the theme that the
    // option names.
    EXPECT_EQ(reload_settings(path, Settings {}, options, std::nullopt, PROC_ROOT),
              (Settings {.startup = {.size = 128},
                         .live = {.theme = "zenburn",
                                  .color = {220, 193, 153},
                                  .dim_color = {180, 158, 125},
                                  .left_click = "a",
                                  .quiet = true}}));
}

TEST(ReloadSettings, AValueLeftOutIsReportedEvenWhenQuiet) {
    TempDir dir;
    CaptureStderr err;
    // A line break would split the value over two lines of the file. Its line is commented out
    // instead, so left_click reads back as unset, while quiet is saved and returns as true.
    EXPECT_EQ(reload_settings(dir / "config",
                              Settings {.live = {.left_click = "a\nb", .quiet = true}}, NO_OPTIONS,
                              std::nullopt, PROC_ROOT),
              Settings {.live = {.quiet = true}});
    // The whole text is compared, so this also shows that quiet still holds back the message about
    // the written file.
    EXPECT_EQ(err.text(),
              "wireGauge: the left_click value contains a line break and cannot be saved; its "
              "line is written commented out\n");
}

TEST(ReloadSettings, FailuresAreReportedEvenWhenQuiet) {
    TempDir dir;
    // A regular file stands where the path needs a directory, so creating anything below it fails
    // with ENOTDIR, which is error 20 on Linux.
    write_file(dir / "file", "");
    CaptureStderr err;
    // Even quiet is missing from the result: after the failed write there is no file to read, and
    // the running settings are not used in its place.
    EXPECT_EQ(reload_settings(dir / "file/config", Settings {.live = {.quiet = true}}, NO_OPTIONS,
                              std::nullopt, PROC_ROOT),
              Settings {});
    EXPECT_EQ(err.text(), "wireGauge: failed to write config: Not a directory (os error 20)\n");
}

// The user saves their own file while a reload writes the missing one: the reload's new file,
// on disk by then, finds the name taken as it links it there. Nothing failed for the user, so
// nothing is said; the reload reads their file.
TEST(ReloadSettings, AFileSavedWhileTheReloadWritesOneIsReadInSilence) {
    TempDir dir;
    const std::string path = dir / ".config/wireGauge/config";
    // This tries out O_TMPFILE, which not every file system supports. The test depends on the
    // linkat call as the point at which to pause the reload.
    const UniqueFd unnamed(::open(dir.path.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!unnamed)
        GTEST_SKIP() << "the temporary directory has no unnamed files, which the reload links "
                        "into place with linkat";
    // The reload runs in a child process, whose memory the test cannot see, so its results come
    // back as files. They need a directory of their own to stay out of the count of entries at the
    // end.
    const TempDir seen;
    // The first function runs in the child until it reaches linkat, and the second saves the
    // user's file while the child is stopped there. linkat does not replace an existing name, so
    // the resumed call fails and the user's file stays.
    const std::optional<int> status = wait_status_paused_at(
        SYS_linkat,
        [&] {
            CaptureStderr err;
            const Settings reloaded =
                reload_settings(path, size_of(64), NO_OPTIONS, "wlan0", PROC_ROOT);
            write_file(seen / "err", err.text());
            write_file(seen / "size", std::to_string(reloaded.startup.size));
        },
        [&] { write_file(path, "size = 96\n"); });
    ASSERT_TRUE(status) << "the reload did not end by the deadline";
    // This comes before the check for exit status 0, so that a kernel that does not allow the
    // pause skips the test instead of failing it.
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == PAUSE_REFUSED)
        GTEST_SKIP() << "the kernel refuses to stop a child at a system call here";
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    EXPECT_EQ(read_file(seen / "err"), "");
    // The running size was 64, so 96 can only have come from the file saved during the pause.
    EXPECT_EQ(read_file(seen / "size"), "96") << "the user's file is what the reload reads";
    EXPECT_EQ(read_file(path), "size = 96\n");
    // The one entry is the user's config; a temporary file left behind by the reload would make it
    // two.
    EXPECT_EQ(entries_in(fs::path(path).parent_path()), 1u) << "nothing of the reload's is left";
}
