// The built program's help, option validation and interface errors, as a user sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/expected_config.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"

namespace {

// Every help run compares its whole standard error with this text, so a change to the program's
// help, down to a space or the last newline, has to be made here too.
const std::string HELP =
    "wireGauge - Network monitor dockapp for the Fluxbox slit\n"
    "\n"
    "Usage: wireGauge [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  --size SIZE            Window size: 64, 96 (default), or 128\n"
    "  --font PATH            Path to a TTF/OTF font file\n"
    "  --interface IFACE      Network interface to monitor\n"
    "  --theme THEME          Color theme (e.g. zenburn)\n"
    "  --background           Run in background\n"
    "  --verbose              Show extra informational messages\n"
    "  --quiet                Suppress all non-error output\n"
    "  --write-config [PATH]  Write annotated config file and exit\n"
    "  --configure            Interactive configuration wizard\n"
    "  --help                 Show this help message\n"
    "\n"
    "Behavior:\n"
    "  Displays download (DN) and upload (UP) speeds for a network interface.\n"
    "  Speeds are read from /sys/class/net/<iface>/statistics/.\n"
    "\n"
    "Interface detection order:\n"
    "  CLI --interface > config file > default route > first non-lo interface\n"
    "\n"
    "Speed format: 0, 123B, 1.2K, 4.5M, 1.1G (bytes/sec)\n"
    "\n"
    "Config: ~/.config/wireGauge/config\n";

// Gives the whole error for one option, both lines of it, with the option between single quotes
// exactly as it was passed in.
std::string unknown(const std::string& option) {
    return "wireGauge: unknown option '" + option +
           "'\nTry 'wireGauge --help' for usage information.\n";
}

} // namespace

// Help ends with status 0 and goes to standard error, even beside an unknown option, a missing
// interface or --quiet; standard output stays empty.
TEST(CommandLine, HelpWinsOverEverythingAndReadsNoConfig) {
    TempDir home;
    // A config that would be unreadable as a file: help must not care.
    std::filesystem::create_directories(config_file(home));
    // The lists put --help where something else could claim it: after an unknown option, and as
    // the word following --font or --write-config, where it must not be taken for the path.
    for (const auto& args :
         std::vector<std::vector<std::string>> {{"--help"},
                                                {"--bogus", "--help"},
                                                {"--font", "--help"},
                                                {"--write-config", "--help"},
                                                {"--interface", "nope", "--quiet", "--help"}}) {
        const ProgramResult result =
            run_program({.args = args, .env = {{"HOME", home.path.string()}}});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, HELP);
        EXPECT_EQ(result.out, "");
    }
}

// An unknown option is an error with status 1, and --quiet does not silence it. Only the first one
// is named: of --x and --y the message shows --x.
TEST(CommandLine, UnknownOptionsStopBeforeAnyMode) {
    TempDir home;
    // An option is matched whole and by case, so --size=64 and --Quiet are unknown although --size
    // and --quiet exist. A word with leading dashes after --write-config is read as an option, not
    // as its path.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--bogus"}, unknown("--bogus")},
        {{"--size=64"}, unknown("--size=64")},
        {{"--Quiet"}, unknown("--Quiet")},
        {{"--"}, unknown("--")},
        {{"--quiet", "--x", "--y"}, unknown("--x")},
        {{"--write-config", "--bogus"}, unknown("--bogus")},
        // The message shows the argument as it was given.
        {{"--write-config", "x", "--theme", "dark", "--bad\xff"}, unknown("--bad\xff")},
    };
    for (const auto& c : cases) {
        // The run starts inside the temporary home because one case gives --write-config the
        // relative path x. A file written too early would then land in the directory checked
        // below, not in the test's own working directory.
        const ProgramResult result = run_program(
            {.args = c.args, .env = {{"HOME", home.path.string()}}, .cwd = home.path.string()});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
    }
    // All cases share this home, so one look after the loop covers every run, for the default
    // config path as well as for x.
    EXPECT_TRUE(std::filesystem::is_empty(home.path)) << "nothing was written";
}

TEST(CommandLine, AnInterfaceWithoutCountersStopsTheRun) {
    TempDir home;
    // This home lies inside the other one, but its config is under quiet/.config, so the runs that
    // use the outer home do not pick it up.
    const std::string quiet_home = home / "quiet";
    write_file(quiet_home + "/.config/wireGauge/config", "quiet = true\ninterface = eth0\n");
    const std::string missing =
        "wireGauge: interface 'nope0' not found (no /sys/class/net/nope0/statistics/rx_bytes)\n";
    // An empty name is still looked up, which leaves two slashes in a row in the path of the
    // message.
    const std::string empty =
        "wireGauge: interface '' not found (no /sys/class/net//statistics/rx_bytes)\n";
    // Without quiet, a line naming the interface comes before the error; with it the error stands
    // alone. The case without a HOME also passes -h and help, and expects no complaint about
    // either: neither counts as an unknown option or as a request for help.
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> home;
        std::string err;
    } cases[] = {
        {{"--interface", "nope0"}, home.path.string(), "wireGauge: interface nope0\n" + missing},
        {{"--interface", "nope0", "--quiet"}, home.path.string(), missing},
        {{"--interface", "nope0", "-h", "help"},
         std::nullopt,
         "wireGauge: interface nope0\n" + missing},
        {{"--interface", ""}, home.path.string(), "wireGauge: interface \n" + empty},
        {{"--quiet", "--interface", ""}, home.path.string(), empty},
        // The config file's quiet cannot be switched off, and the option beats its interface.
        {{"--interface", "nope0"}, quiet_home, missing},
    };
    for (const auto& c : cases) {
        const ProgramResult result = run_program({.args = c.args, .env = {{"HOME", c.home}}});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
    }
}
