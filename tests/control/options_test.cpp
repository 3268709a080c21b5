// The option rules: help test, validation and the PATH of --write-config, as tables.
#include "control/options.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks three scans over the argument list: the search for help, the search for an unknown option
// and the search for the path of --write-config. This helper puts the program name in front, as in
// a real argument list; a test that passes a bare list does so to show how the first entry is
// treated. The last two scans return an optional, where nullopt means that nothing was found.
Arguments command(std::initializer_list<std::string> rest) {
    Arguments args = {"wireGauge"};
    args.insert(args.end(), rest);
    return args;
}

} // namespace

TEST(Options, HelpIsAnyArgumentThatIsExactlyHelp) {
    // Help wins wherever it stands, even behind an unknown option or where --font would take its
    // value.
    EXPECT_TRUE(wants_help(command({"--help"})));
    EXPECT_TRUE(wants_help(command({"--bogus", "--help"})));
    EXPECT_TRUE(wants_help(command({"--font", "--help"})));
    EXPECT_TRUE(wants_help({"--help"})) << "the program name counts too";
    EXPECT_FALSE(wants_help(command({"-h", "help", "--help=1", "--HELP"})));
}

// Only arguments that begin with two dashes are checked, so "-h", "x" and the empty string pass. A
// value joined with an equals sign makes an unknown name, and an unknown first entry passes
// because it is the program name.
TEST(Options, ValidationNamesTheFirstUnknownOption) {
    const struct {
        Arguments args;
        std::optional<std::string> unknown;
    } cases[] = {
        {command({"--bogus"}), "--bogus"},
        {command({"--size=64"}), "--size=64"},
        {command({"--Quiet"}), "--Quiet"},
        {command({"--"}), "--"},
        {command({"--quiet", "--x", "--y"}), "--x"},
        {command({"--size", "64", "--write-config", "-", "-h", "help", "", "x"}), std::nullopt},
        {command({"--size", "--font", "--interface", "--theme", "--background", "--verbose",
                  "--quiet", "--write-config", "--configure", "--help"}),
         std::nullopt},
        {{"--bogus"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find_unknown_option(c.args), c.unknown) << testing::PrintToString(c.args);
}

// The next argument is the path unless it begins with two dashes, so "-" and "-x" count while
// "--quiet" does not. An empty argument is returned as an empty path, distinct from nullopt, and
// the first of two --write-config options decides.
TEST(Options, PathAfterWriteConfig) {
    using Args = std::vector<std::string>;
    const struct {
        Args args;
        std::optional<std::string> path;
    } cases[] = {
        {{"wireGauge", "--write-config"}, std::nullopt},
        {{"wireGauge", "--write-config", "/tmp/x.conf"}, "/tmp/x.conf"},
        {{"wireGauge", "--write-config", "-"}, "-"},
        {{"wireGauge", "--write-config", "-x"}, "-x"},
        {{"wireGauge", "--write-config", ""}, ""},
        {{"wireGauge", "--write-config", "--quiet", "x"}, std::nullopt},
        {{"wireGauge", "--size", "64", "--write-config", "a", "--write-config", "b"}, "a"},
        {{"wireGauge", "--configure", "x"}, std::nullopt},
        // Without the option the scan walks the whole list, which ends at an option that takes
        // a value: a read past the last argument shows in the sanitizer build.
        {{"wireGauge", "--size"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(write_config_path_argument(c.args), c.path) << testing::PrintToString(c.args);
}
