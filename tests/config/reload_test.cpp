// The reload's config: a missing file is written from the running settings, then read.
#include "config/reload.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "support/capture_stderr.hpp"
#include "support/print_settings.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

// The real procfs, which names the new files.
const std::string PROC_ROOT = "/proc";

TEST(LoadConfigForReload, WritesOnlyWhenNothingIsThereThenReads) {
    TempDir dir;
    const std::string path = dir / ".config/wireGauge/config";
    {
        CaptureStderr err;
        EXPECT_EQ(load_config_for_reload(path, Settings {.size = 64}, std::nullopt, PROC_ROOT).size,
                  64u);
        EXPECT_EQ(err.text(), "wireGauge: wrote default config to " + path + "\n");
    }
    {
        CaptureStderr err;
        EXPECT_EQ(
            load_config_for_reload(path, Settings {.size = 128}, std::nullopt, PROC_ROOT).size, 64u)
            << "an existing file is never rewritten, and it is what the reload reads";
        EXPECT_EQ(err.text(), "");
    }
    {
        CaptureStderr err;
        load_config_for_reload(dir / "quiet/config", Settings {.quiet = true}, std::nullopt,
                               PROC_ROOT);
        EXPECT_EQ(
            load_config_for_reload(std::nullopt, Settings {.size = 64}, std::nullopt, PROC_ROOT),
            Settings {})
            << "without HOME nothing is written, and the defaults come back";
        EXPECT_EQ(err.text(), "");
    }
    EXPECT_TRUE(fs::exists(dir / "quiet/config"));
}

TEST(LoadConfigForReload, AValueLeftOutIsReportedEvenWhenQuiet) {
    TempDir dir;
    CaptureStderr err;
    EXPECT_EQ(load_config_for_reload(dir / "config", Settings {.left_click = "a\nb", .quiet = true},
                                     std::nullopt, PROC_ROOT),
              Settings {.quiet = true});
    EXPECT_EQ(err.text(),
              "wireGauge: the left_click value contains a line break and cannot be saved; its "
              "line is written commented out\n");
}

TEST(LoadConfigForReload, FailuresAreReportedEvenWhenQuiet) {
    TempDir dir;
    write_file(dir / "file", "");
    CaptureStderr err;
    EXPECT_EQ(load_config_for_reload(dir / "file/config", Settings {.quiet = true}, std::nullopt,
                                     PROC_ROOT),
              Settings {});
    EXPECT_EQ(err.text(), "wireGauge: failed to write config: Not a directory (os error 20)\n");
}
