// Names from outside (paths, link targets, HOME, an interface, an argument) in every message
// that carries one: each message stays one line, with nothing in it that drives the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_font.hpp"

namespace {

// A double quote, a line break, the start of a colour sequence and a right-to-left override,
// which would make the rest of the line read backwards. The quote is escaped only where the
// name stands between double quotes.
const std::string ODD = "odd\"\n\x1b[31m\u202ename";
// What a message must print for ODD: the line break, the escape byte and the override each become
// visible text. The doubled backslashes are C++ spelling, so the program prints one backslash and
// an n for the line break, while the printable [31m stays as it is.
const std::string ODD_SHOWN = "odd\"\\n\\x1b[31m\\u{202e}name";
// Needed for the unreadable font, whose whole error stands in double quotes. The single quotes
// around an interface or option name do not count, so those cases expect ODD_SHOWN.
const std::string ODD_QUOTED = "odd\\\"\\n\\x1b[31m\\u{202e}name";
// A link target that sets the terminal's title (OSC ... BEL).
const std::string TITLE = "\x1b]0;owned\x07";
const std::string TITLE_SHOWN = "\\x1b]0;owned\\x07";

// Reached only once the font has loaded, since every case runs without DISPLAY.
const std::string NO_DISPLAY =
    "Error: X11 connection failed: DISPLAY is not set: start the dock inside an X session, or "
    "set DISPLAY (for example DISPLAY=:0)\n";

// The cases share one directory and run in order: the first writes the config that the second must
// find in place to be asked about overwriting it. Swapping them breaks both.
TEST(OutsideText, EveryMessageWithANameFromOutsideIsOneEscapedLine) {
    TempDir dir;
    const std::string t = dir.path.string();
    // A regular file used as a folder in later paths, which makes them fail with ENOTDIR.
    write_file(dir / "plain", "");
    std::filesystem::create_directory(dir / ("home-" + ODD));
    // The relative target is the link's own name, so following it never ends and gives ELOOP.
    std::filesystem::create_symlink("loop-" + ODD, dir / ("loop-" + ODD));
    // TITLE occurs only in the target, not in the argument, so this case proves that a path read
    // from a link is escaped too.
    std::filesystem::create_symlink(t + "/plain/" + TITLE + "/config", dir / "link");
    // A usable font under the odd name, so that the run gets as far as the "using font" line.
    std::filesystem::create_symlink(test_font_path(), dir / (ODD + ".ttf"));

    const struct {
        std::vector<std::string> args;
        // Laid over the defaults set in the loop; nullopt stands for a variable that is unset.
        std::map<std::string, std::optional<std::string>> env;
        std::optional<std::string> input;
        int status;
        std::string err;
    } cases[] = {
        {{"--write-config", t + "/" + ODD + "/config"},
         {},
         std::nullopt,
         0,
         "Config written to " + t + "/" + ODD_SHOWN + "/config\n"},
        {{"--write-config", t + "/" + ODD + "/config"},
         {},
         "n\n",
         0,
         "Config already exists at " + t + "/" + ODD_SHOWN +
             "/config. Overwrite? [y/N] Aborted.\n"},
        {{"--write-config"},
         {{"HOME", t + "/home-" + ODD}},
         std::nullopt,
         0,
         "Config written to " + t + "/home-" + ODD_SHOWN + "/.config/wireGauge/config\n"},
        {{"--write-config", t + "/plain/" + ODD + "/config"},
         {},
         std::nullopt,
         1,
         "Error: cannot create the directory " + t + "/plain/" + ODD_SHOWN +
             ": Not a directory (os error 20, ENOTDIR)\n"},
        {{"--write-config", t + "/link"},
         {},
         std::nullopt,
         1,
         "Error: cannot create a new file next to " + t + "/plain/" + TITLE_SHOWN +
             "/config: Not a directory (os error 20, ENOTDIR)\n"},
        {{"--write-config", t + "/loop-" + ODD},
         {},
         std::nullopt,
         1,
         "Error: cannot follow the links of " + t + "/loop-" + ODD_SHOWN +
             ": Too many levels of symbolic links (os error 40, ELOOP)\n"},
        {{"--interface", ODD},
         {},
         std::nullopt,
         1,
         "wireGauge: interface " + ODD_SHOWN + "\nwireGauge: interface '" + ODD_SHOWN +
             "' not found (no /sys/class/net/" + ODD_SHOWN + "/statistics/rx_bytes)\n"},
        {{"--interface", "lo", "--font", t + "/missing-" + ODD},
         {},
         std::nullopt,
         1,
         "wireGauge: interface lo\nError: \"Cannot read font '" + t + "/missing-" + ODD_QUOTED +
             "': No such file or directory (os error 2)\"\n"},
        {{"--interface", "lo", "--font", t + "/" + ODD + ".ttf"},
         {},
         std::nullopt,
         1,
         "wireGauge: interface lo\nwireGauge: using font " + t + "/" + ODD_SHOWN + ".ttf\n" +
             NO_DISPLAY},
        {{"--" + ODD},
         {},
         std::nullopt,
         1,
         "wireGauge: unknown option '--" + ODD_SHOWN +
             "'\nTry 'wireGauge --help' for usage information.\n"},
    };
    for (const auto& c : cases) {
        // Built afresh for each case, so the HOME of the third case does not reach the ones after
        // it.
        std::map<std::string, std::optional<std::string>> env = {{"HOME", t},
                                                                 {"DISPLAY", std::nullopt}};
        // Assignment lets a case replace a default; an insert would keep the HOME already there.
        for (const auto& [name, value] : c.env)
            env[name] = value;
        const ProgramResult result = run_program({.args = c.args, .env = env, .input = c.input});
        EXPECT_EQ(result.status, c.status) << c.args[0];
        // The whole text is compared, so an extra line or one raw control byte fails the case.
        EXPECT_EQ(result.err, c.err);
        // Successful runs report on the error stream as well.
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
