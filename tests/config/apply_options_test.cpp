// The options laid over the settings, as a table.
#include "config/apply_options.hpp"

#include <gtest/gtest.h>
#include <initializer_list>
#include <optional>
#include <string>

#include "support/print_settings.hpp"

namespace {

// Puts the program name in front, as on a real command line. The name is not skipped by position:
// the last row of the table passes "--quiet" as the very first argument and expects it to count.
// "wireGauge" simply matches no option.
Arguments command(std::initializer_list<std::string> rest) {
    Arguments args = {"wireGauge"};
    args.insert(args.end(), rest);
    return args;
}

// The colours expected from the theme zenburn, spelled out here so that a change to the theme's
// own values makes these tests fail.
constexpr Rgb ZENBURN_MAIN {220, 193, 153};
constexpr Rgb ZENBURN_DIM {180, 158, 125};

} // namespace

// Compares the whole Settings after each command line, so a row also shows that no other field
// moved. An option's theme replaces colours already set, here 1, 2, 3, while in the config file a
// color line keeps its value whatever the theme.
TEST(ApplyOptions, FlagsSwitchOnAndValuesOverride) {
    // The state after a file that chose zenburn. It shows that an unknown theme name is stored
    // while the colours stay as they were, not reset to the defaults.
    const Settings zenburn_file {
        .live = {.theme = "zenburn", .color = ZENBURN_MAIN, .dim_color = ZENBURN_DIM}};
    // Size 96 is the default, so 64 followed by "096" ends equal to a plain Settings. A size that
    // is not offered or not a number changes nothing: "64" then "256" stays 64, while "64" then
    // "128" gives 128. Texts are not trimmed: "zenburn " is stored with its blank and matches no
    // theme, so the colours stay.
    const struct {
        Settings before;
        Arguments args;
        Settings after;
    } cases[] = {
        {Settings {}, {"wireGauge"}, Settings {}},
        {Settings {}, command({"--size", "64"}), Settings {.startup = {.size = 64}}},
        {Settings {}, command({"--size", "+128"}), Settings {.startup = {.size = 128}}},
        {Settings {.startup = {.size = 64}}, command({"--size", "096"}), Settings {}},
        {Settings {.startup = {.size = 64}}, command({"--size", "256"}),
         Settings {.startup = {.size = 64}}},
        {Settings {.startup = {.size = 64}}, command({"--size", "big"}),
         Settings {.startup = {.size = 64}}},
        {Settings {.startup = {.size = 64}}, command({"--size", " 96"}),
         Settings {.startup = {.size = 64}}},
        {Settings {.startup = {.size = 64}}, command({"--size", "-96"}),
         Settings {.startup = {.size = 64}}},
        {Settings {.startup = {.size = 64}}, command({"--size", ""}),
         Settings {.startup = {.size = 64}}},
        {Settings {.startup = {.size = 64}}, command({"--size", "96px"}),
         Settings {.startup = {.size = 64}}},
        {Settings {}, command({"--size", "64", "--size", "256"}),
         Settings {.startup = {.size = 64}}},
        {Settings {}, command({"--size", "64", "--size", "128"}),
         Settings {.startup = {.size = 128}}},
        {Settings {}, command({"--size"}), Settings {}},
        // The value is not skipped: "--size" is the font and also an option of its own.
        {Settings {}, command({"--font", "--size", "128"}),
         Settings {.startup = {.size = 128, .font = "--size"}}},
        {Settings {.startup = {.interface = "eth0"}}, command({"--interface", ""}),
         Settings {.startup = {.interface = ""}}},
        {Settings {}, command({"--theme", "ZenBurn"}),
         Settings {.live = {.theme = "ZenBurn", .color = ZENBURN_MAIN, .dim_color = ZENBURN_DIM}}},
        {Settings {.live = {.color = {1, 2, 3}}}, command({"--theme", "zenburn"}),
         Settings {.live = {.theme = "zenburn", .color = ZENBURN_MAIN, .dim_color = ZENBURN_DIM}}},
        {Settings {}, command({"--theme", "zenburn "}), Settings {.live = {.theme = "zenburn "}}},
        {zenburn_file, command({"--theme", "no such theme"}),
         Settings {
             .live = {.theme = "no such theme", .color = ZENBURN_MAIN, .dim_color = ZENBURN_DIM}}},
        {Settings {},
         command({"--interface", "eth1", "--background", "--verbose", "--quiet", "--quiet"}),
         Settings {.startup = {.interface = "eth1", .background = true, .verbose = true},
                   .live = {.quiet = true}}},
        {Settings {.startup = {.background = true, .verbose = true}, .live = {.quiet = true}},
         command({"-h", "help"}),
         Settings {.startup = {.background = true, .verbose = true}, .live = {.quiet = true}}},
        {Settings {}, command({"--write-config", "--quiet"}), Settings {.live = {.quiet = true}}},
        // The stored texts go into the config file, so they are made valid UTF-8.
        {Settings {}, command({"--font", "f\xff", "--interface", "e\xff", "--theme", "z\xe9"}),
         Settings {.startup = {.interface = "e\uFFFD", .font = "f\uFFFD"},
                   .live = {.theme = "z\uFFFD"}}},
        {Settings {}, {"--quiet"}, Settings {.live = {.quiet = true}}},
    };
    for (const auto& c : cases) {
        // apply_options changes its argument in place, so each row works on a copy.
        Settings settings = c.before;
        apply_options(settings, c.args);
        EXPECT_EQ(settings, c.after) << testing::PrintToString(c.args);
    }
}
