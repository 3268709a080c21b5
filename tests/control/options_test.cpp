// The option rules: help test, validation and apply_options, as tables.
#include "control/options.hpp"

#include <gtest/gtest.h>

#include "support/print_settings.hpp"

namespace {

Arguments command(std::initializer_list<std::string> rest) {
    Arguments args = {"wireGauge"};
    args.insert(args.end(), rest);
    return args;
}

constexpr Rgb ZENBURN_MAIN {220, 193, 153};
constexpr Rgb ZENBURN_DIM {180, 158, 125};

} // namespace

TEST(Options, HelpIsAnyArgumentThatIsExactlyHelp) {
    EXPECT_TRUE(wants_help(command({"--help"})));
    EXPECT_TRUE(wants_help(command({"--bogus", "--help"})));
    EXPECT_TRUE(wants_help(command({"--font", "--help"})));
    EXPECT_TRUE(wants_help({"--help"})) << "the program name counts too";
    EXPECT_FALSE(wants_help(command({"-h", "help", "--help=1", "--HELP"})));
}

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

TEST(Options, ApplyOptions) {
    const Settings zenburn_file {
        .theme = "zenburn", .color = ZENBURN_MAIN, .dim_color = ZENBURN_DIM};
    const struct {
        Settings before;
        Arguments args;
        Settings after;
    } cases[] = {
        {Settings {}, {"wireGauge"}, Settings {}},
        {Settings {}, command({"--size", "64"}), Settings {.size = 64}},
        {Settings {}, command({"--size", "+128"}), Settings {.size = 128}},
        {Settings {.size = 64}, command({"--size", "096"}), Settings {}},
        {Settings {.size = 64}, command({"--size", "256"}), Settings {.size = 64}},
        {Settings {.size = 64}, command({"--size", "big"}), Settings {.size = 64}},
        {Settings {.size = 64}, command({"--size", " 96"}), Settings {.size = 64}},
        {Settings {.size = 64}, command({"--size", "-96"}), Settings {.size = 64}},
        {Settings {.size = 64}, command({"--size", ""}), Settings {.size = 64}},
        {Settings {.size = 64}, command({"--size", "96px"}), Settings {.size = 64}},
        {Settings {}, command({"--size", "64", "--size", "256"}), Settings {.size = 64}},
        {Settings {}, command({"--size", "64", "--size", "128"}), Settings {.size = 128}},
        {Settings {}, command({"--size"}), Settings {}},
        // The value is not skipped: "--size" is the font and also an option of its own.
        {Settings {}, command({"--font", "--size", "128"}),
         Settings {.size = 128, .font = "--size"}},
        {Settings {.interface = "eth0"}, command({"--interface", ""}), Settings {.interface = ""}},
        {Settings {}, command({"--theme", "ZenBurn"}),
         Settings {.theme = "ZenBurn", .color = ZENBURN_MAIN, .dim_color = ZENBURN_DIM}},
        {Settings {.color = {1, 2, 3}}, command({"--theme", "zenburn"}),
         Settings {.theme = "zenburn", .color = ZENBURN_MAIN, .dim_color = ZENBURN_DIM}},
        {Settings {}, command({"--theme", "zenburn "}), Settings {.theme = "zenburn "}},
        {zenburn_file, command({"--theme", "no such theme"}),
         Settings {.theme = "no such theme", .color = ZENBURN_MAIN, .dim_color = ZENBURN_DIM}},
        {Settings {},
         command({"--interface", "eth1", "--background", "--verbose", "--quiet", "--quiet"}),
         Settings {.interface = "eth1", .background = true, .verbose = true, .quiet = true}},
        {Settings {.background = true, .verbose = true, .quiet = true}, command({"-h", "help"}),
         Settings {.background = true, .verbose = true, .quiet = true}},
        {Settings {}, command({"--write-config", "--quiet"}), Settings {.quiet = true}},
        // The stored texts go into the config file, so they are made valid UTF-8.
        {Settings {}, command({"--font", "f\xff", "--interface", "e\xff", "--theme", "z\xe9"}),
         Settings {.interface = "e\uFFFD", .font = "f\uFFFD", .theme = "z\uFFFD"}},
        {Settings {}, {"--quiet"}, Settings {.quiet = true}},
    };
    for (const auto& c : cases) {
        Settings settings = c.before;
        apply_options(settings, c.args);
        EXPECT_EQ(settings, c.after) << testing::PrintToString(c.args);
    }
}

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
