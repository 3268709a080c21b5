// Start-up with a font that cannot be used: the messages and the status a user sees.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "render/font.hpp"
#include "support/child_process.hpp"
#include "support/run_program.hpp"
#include "support/stand_in_fc_match.hpp"
#include "support/temp_dir.hpp"
#include "support/test_font.hpp"

namespace {

TEST(FontStartup, AnUnusableFontSettingEndsStartUpBeforeTheXServer) {
    TempDir home;
    const std::string notes = std::string(WIREGAUGE_TEST_DATA) + "/render/not_a_font.txt";
    const std::string missing = home / "missing.ttf";
    const std::string big = home / "big.ttf";
    write_file(big, std::string(10485761, 'x'));
    // A FIFO that nobody writes to: opening it for reading the usual way would wait forever.
    const std::string fifo = home / "fifo.ttf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--font", notes},
         "wireGauge: interface lo\nwireGauge: using font " + notes +
             "\nError: \"Failed to parse font: unknown file format\"\n"},
        {{"--font", notes, "--quiet"}, "Error: \"Failed to parse font: unknown file format\"\n"},
        {{"--font", missing},
         "wireGauge: interface lo\nError: \"Cannot read font '" + missing +
             "': No such file or directory (os error 2)\"\n"},
        {{"--font", big, "--quiet"},
         "Error: \"Cannot read font '" + big +
             "': Font file too large (10485761 bytes, max 10485760 bytes)\"\n"},
        {{"--font", fifo},
         "wireGauge: interface lo\nError: \"Cannot read font '" + fifo +
             "': not a regular file\"\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--interface", "lo"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // No DISPLAY: the font is loaded before any connection is tried.
        const ProgramResult result = run_program(
            {.args = args, .env = {{"HOME", home.path.string()}, {"DISPLAY", std::nullopt}}});
        EXPECT_EQ(result.status, 1) << c.args[1];
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

// Without a font setting the dock asks the fc-match on its own PATH, and without a usable answer
// takes the first font of its list; the test's PATH is never changed, only the dock's.
TEST(FontStartup, TheAutomaticSearchAsksTheFcMatchOnThePath) {
    TempDir home;
    const std::string font = home / "chosen.ttf";
    std::filesystem::copy_file(test_font_path(), font);
    const struct {
        std::string script;
        std::string chosen;
    } cases[] = {
        {"echo " + font, font},
        {"exit 1", test_font_path()},
    };
    for (const auto& c : cases) {
        TempDir bin;
        const ProgramResult result =
            run_program({.args = {"--interface", "lo"},
                         .env = {{"HOME", home.path.string()},
                                 {"DISPLAY", std::nullopt},
                                 {"PATH", stand_in_fc_match(bin, c.script)}}});
        EXPECT_EQ(result.status, 1) << c.script;
        EXPECT_TRUE(result.err.starts_with("wireGauge: interface lo\nwireGauge: using font " +
                                           c.chosen + "\nError: "))
            << result.err;
    }
}

// A parent that ignores SIGCHLD, or blocks every signal, and then execs the dock: the font is
// still the one fc-match names, even where no font of the fallback list could stand in for it.
// The fallback fonts are hidden under an empty tmpfs in the mount namespace of a forked child,
// which reports through files outside it.
TEST(FontStartup, TheParentsSignalsDoNotLoseTheFcMatchAnswer) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hide the fallback fonts in a mount namespace";
    const std::string fonts = "/usr/share/fonts";
    for (const char* path : FALLBACK_FONT_PATHS)
        ASSERT_TRUE(std::string(path).starts_with(fonts + "/")) << path;
    TempDir home;
    const std::string font = home / "chosen.ttf";
    std::filesystem::copy_file(test_font_path(), font);
    TempDir bin;
    const std::string path = stand_in_fc_match(bin, "echo " + font);
    const struct {
        const char* name;
        ParentSignals parent_signals;
    } parents[] = {
        {"ignoring", ParentSignals::sigchld_ignored},
        {"blocking", ParentSignals::all_blocked},
    };
    constexpr int CANNOT_HIDE = 77;
    const std::optional<int> status = wait_status_of_forked([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", fonts.c_str(), "tmpfs", 0, nullptr) != 0)
            ::_exit(CANNOT_HIDE);
        for (const auto& parent : parents)
            write_file(home / parent.name, run_program({.args = {"--interface", "lo"},
                                                        .env = {{"HOME", home.path.string()},
                                                                {"DISPLAY", std::nullopt},
                                                                {"PATH", path}},
                                                        .parent_signals = parent.parent_signals})
                                               .err);
    });
    ASSERT_TRUE(status) << "the child did not end by the deadline";
    ASSERT_TRUE(WIFEXITED(*status)) << "the child died of signal " << WTERMSIG(*status);
    if (WEXITSTATUS(*status) == CANNOT_HIDE)
        GTEST_SKIP() << "cannot mount over " << fonts << " in a mount namespace here";
    ASSERT_EQ(WEXITSTATUS(*status), 0);
    for (const auto& parent : parents)
        EXPECT_TRUE(read_file(home / parent.name)
                        .starts_with("wireGauge: interface lo\nwireGauge: using font " + font +
                                     "\nError: "))
            << parent.name << ": " << read_file(home / parent.name);
}

} // namespace
