// Background mode when the fork fails: the messages and the status a user sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/syscall.h>
#include <vector>

#include "support/expected_config.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_font.hpp"

namespace {

// The fork fails as it does at the process limit: glibc's fork is a clone (clone3 in a later
// glibc), and the dock starts no other process before it. A dock that went on in the
// foreground would end on the missing DISPLAY with an "Error: " line instead. In a sanitized
// build, LeakSanitizer's check at exit needs a thread of its own, which the refused clone denies
// it; the leak check is left to the other tests there.
TEST(Background, AFailedForkEndsTheRunWithStatus1) {
    const struct {
        std::string config;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {.config = "",
         .args = {"--background"},
         .err = "wireGauge: interface lo\nwireGauge: fork failed\n"},
        {.config = "background = true\n", .args = {"--quiet"}, .err = "wireGauge: fork failed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        TempDir home;
        write_file(config_file(home), c.config);
        std::vector<std::string> args = {"--interface", "lo", "--font", test_font_path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult result = run_program({.args = args,
                                                  .env = {{"HOME", home.path.string()},
                                                          {"DISPLAY", std::nullopt},
                                                          {"ASAN_OPTIONS", "detect_leaks=0"}},
                                                  .refused_calls = {SYS_clone, SYS_clone3}});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
