// --configure as a user meets it: the questions on standard error, answers on standard input,
// and the file it writes, compared byte for byte.
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "netstat/interface.hpp"
#include "support/expected_config.hpp"
#include "support/run_program.hpp"
#include "support/stand_in_fc_match.hpp"
#include "support/temp_dir.hpp"

namespace {

// The blank line at the end belongs to the text, since transcripts are compared byte for byte.
const std::string INTRO = "wireGauge: interactive configuration\n\n";

// The defaults are what the questions show when there is no config file, so a test sets only the
// fields that differ. The two hints have no fixed default, as they depend on the machine and on
// fc-match.
struct Questions {
    // The text brings its own leading space and brackets, as in " [wlan0]"; left empty, the
    // question reads "Network interface: ".
    std::string interface_hint; // what follows "Network interface" before ": "
    std::string interval = "2";
    std::string size = "96";
    std::string font_hint;
    std::string color = "0, 255, 0";
    std::string dim_color = "0, 200, 0";
    std::string left = "none", middle = "none", right = "none";
    // The capital letter marks the current setting: y/N while background is off, Y/n once the
    // config turns it on.
    std::string background = "y/N";
};

// The questions in their fixed order; `after` holds a message printed after the question with
// that index (0 = interface, 1 = interval, ...).
std::string transcript(const Questions& q, const std::map<int, std::string>& after = {}) {
    // The position in this array is the index used as key in `after`, so moving a question also
    // moves the keys in the tests.
    const std::string questions[] = {
        "Network interface" + q.interface_hint + ": ",
        "Update interval in seconds [" + q.interval + "]: ",
        "Window size (64, 96, 128) [" + q.size + "]: ",
        "Font path (Enter for auto-detect)" + q.font_hint + ": ",
        "Main color R,G,B [" + q.color + "]: ",
        "Dim color R,G,B [" + q.dim_color + "]: ",
        "Left click command [" + q.left + "]: ",
        "Middle click command [" + q.middle + "]: ",
        "Right click command [" + q.right + "]: ",
        "Run in the background? [" + q.background + "]: ",
    };
    std::string text = INTRO;
    // Answers come from standard input and are not echoed, so each question follows the last on
    // the same line unless a message ends it. With {1, "  Minimum...\n"} the text runs "Update
    // interval in seconds [2]:   Minimum...", then a new line starts with "Window size".
    for (int i = 0; i < 10; ++i) {
        text += questions[i];
        if (const auto message = after.find(i); message != after.end())
            text += message->second;
    }
    return text;
}

// Runs the detection on the real /proc and /sys, as the program does, so the expected hint fits
// whatever machine the test runs on. Without a detected interface there is no hint at all.
std::string detected_hint() {
    const auto detected = detect_interface("/proc", "/sys");
    return detected ? " [auto: " + *detected + "]" : "";
}

// Holds the surroundings of one run. `tools` has to stay declared before `path`: members are
// initialised in that order, and `path` is made from `tools`.
struct ConfigureRun {
    TempDir home;
    TempDir tools;
    std::string path; // PATH: the stand-in fc-match alone
    ParentSignals parent_signals = ParentSignals::inherited;
    // The default script prints spaces around the path, so each transcript with "[auto:
    // /fonts/Mono.ttf]" also shows that the output is trimmed.
    explicit ConfigureRun(const std::string& fc_match_script = "printf '  /fonts/Mono.ttf \\n'")
        : path(stand_in_fc_match(tools, fc_match_script)) {}
    std::string config_path() const { return config_file(home); }

    // Input that ends early is allowed: the remaining questions are still asked and count as
    // answered with nothing. `extra_args` follow --configure on the command line.
    ProgramResult run(std::optional<std::string> input, std::vector<std::string> extra_args = {}) {
        ProgramRun program;
        program.args = {"--configure"};
        program.args.insert(program.args.end(), extra_args.begin(), extra_args.end());
        program.env = {{"HOME", home.path.string()}, {"PATH", path}};
        program.input = std::move(input);
        program.parent_signals = parent_signals;
        return run_program(program);
    }
};

} // namespace

// Ten newlines answer the ten questions; with no config file yet, no overwrite question follows.
// The font found by fc-match is only shown: the expected file differs from the default in its
// interface line alone.
TEST(Configure, EnterEverywhereKeepsEverySettingAndWritesTheFile) {
    ConfigureRun run;
    const ProgramResult result = run.run(std::string(10, '\n'));
    Questions q;
    q.interface_hint = detected_hint();
    q.font_hint = " [auto: /fonts/Mono.ttf]";
    EXPECT_EQ(result.err, transcript(q) + "Config written to " + run.config_path() + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(run.config_path()),
              expected_config({{"interface", detected_interface_line()}}));
}

TEST(Configure, AnswersChangeSettingsAndInvalidOnesKeepThem) {
    ConfigureRun run;
    // The answers in order: interval 0 is under the minimum and size 100 is not on offer, so both
    // keep their values. "1 2 3" lacks the commas a color needs, while "10,20, 30" passes and is
    // written as "10, 20, 30". Spaces around the font path and the left click command are dropped,
    // but the one inside "My Font.ttf" stays.
    const ProgramResult result = run.run("wlan9\n0\n100\n /x/My Font.ttf \n1 2 3\n10,20, 30\n"
                                         "  xterm -e top  \n\nnone\nYES\n");
    Questions q;
    q.interface_hint = detected_hint();
    q.font_hint = " [auto: /fonts/Mono.ttf]";
    // Keys are question indices: 1 is the interval, 2 the size and 4 the main color.
    const std::map<int, std::string> messages = {
        {1, "  Minimum interval is 1 second, keeping 2\n"},
        {2, "  Invalid size, keeping 96\n"},
        {4, "  Invalid color, keeping current\n"},
    };
    EXPECT_EQ(result.err,
              transcript(q, messages) + "Config written to " + run.config_path() + "\n");
    EXPECT_EQ(result.status, 0);

    EXPECT_EQ(read_file(run.config_path()), expected_config({
                                                {"interface", "interface = wlan9"},
                                                {"font", "font = /x/My Font.ttf"},
                                                {"dim_color", "dim_color = 10, 20, 30"},
                                                {"left_click", "left_click = xterm -e top"},
                                                // the word is a command like any other
                                                {"right_click", "right_click = none"},
                                                {"background", "background = true"},
                                            }));
}

// Unlike 0 and 100 in the test above, abc and big are no numbers, and they keep the old values
// without a message. The tenth answer, Yes, leaves background off too, although YES turns it on.
TEST(Configure, AnswersThatAreNotNumbersAreIgnoredSilently) {
    ConfigureRun run;
    const ProgramResult result = run.run("\nabc\nbig\n\n\n\n\n\n\nYes\n");
    Questions q;
    q.interface_hint = detected_hint();
    q.font_hint = " [auto: /fonts/Mono.ttf]";
    EXPECT_EQ(result.err, transcript(q) + "Config written to " + run.config_path() + "\n");
    EXPECT_EQ(read_file(run.config_path()),
              expected_config({{"interface", detected_interface_line()}}));
}

TEST(Configure, ValuesFromTheFileAreShownEscaped) {
    ConfigureRun run;
    write_file(run.config_path(),
               "interface = \x1b[31m\u202eeth0\nleft_click = printf '\x1b]0;owned\x07'\n");
    // Ten lines answer the questions and the eleventh, n, declines the overwrite. Declining still
    // ends with status 0.
    const ProgramResult result = run.run(std::string(10, '\n') + "n\n");
    Questions q;
    q.interface_hint = " [\\x1b[31m\\u{202e}eth0]";
    q.font_hint = " [auto: /fonts/Mono.ttf]";
    q.left = "printf '\\x1b]0;owned\\x07'";
    EXPECT_EQ(result.err, transcript(q) + "Config already exists at " + run.config_path() +
                              ". Overwrite? [y/N] Aborted.\n");
    EXPECT_EQ(result.status, 0);
}

// Sources stack up: the file gives the values shown, --size 64 replaces the default 96 in its
// question, and the answer 128 beats both. The file sets no colors, so those shown come from its
// zenburn theme.
TEST(Configure, QuestionsShowTheExistingConfigAndTheOptions) {
    ConfigureRun run;
    write_file(run.config_path(),
               "interface = wlan0\ninterval = 5\nfont = /f.ttf\ntheme = zenburn\n"
               "middle_click = xlock\nbackground = true\n");
    const ProgramResult result = run.run("\n\n128\n\n\n\n\n\n\nn\ny\n", {"--size", "64"});
    Questions q;
    q.interface_hint = " [wlan0]";
    q.interval = "5";
    q.size = "64";
    q.font_hint = " [/f.ttf]";
    q.color = "220, 193, 153";
    q.dim_color = "180, 158, 125";
    q.middle = "xlock";
    q.background = "Y/n";
    EXPECT_EQ(result.err, transcript(q) + "Config already exists at " + run.config_path() +
                              ". Overwrite? [y/N] Config written to " + run.config_path() + "\n");
    EXPECT_EQ(result.status, 0);

    // The theme's colors are written out as lines of their own. Background is not listed because
    // the answer n turned the file's true back to the default.
    EXPECT_EQ(read_file(run.config_path()), expected_config({
                                                {"interface", "interface = wlan0"},
                                                {"interval", "interval = 5"},
                                                {"size", "size = 128"},
                                                {"font", "font = /f.ttf"},
                                                {"theme", "theme = zenburn"},
                                                {"color", "color = 220, 193, 153"},
                                                {"dim_color", "dim_color = 180, 158, 125"},
                                                {"middle_click", "middle_click = xlock"},
                                            }));
}

// Empty input and no input at all must behave alike. The overwrite question then gets no answer
// either, which counts as no, and the old file stays as it was.
TEST(Configure, EndOfInputAsksEverythingAndNeverOverwrites) {
    for (const std::optional<std::string>& input :
         {std::optional<std::string>(""), std::optional<std::string>()}) {
        ConfigureRun run;
        const std::string original = "size = 64\n";
        write_file(run.config_path(), original);
        const ProgramResult result = run.run(input);
        Questions q;
        q.interface_hint = detected_hint();
        q.size = "64";
        q.font_hint = " [auto: /fonts/Mono.ttf]";
        EXPECT_EQ(result.err, transcript(q) + "Config already exists at " + run.config_path() +
                                  ". Overwrite? [y/N] Aborted.\n");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(read_file(run.config_path()), original);
    }
}

// With no file in the way there is no overwrite question, so running out of input does not stop
// the write.
TEST(Configure, EndOfInputStillWritesANewFile) {
    ConfigureRun run;
    const ProgramResult result = run.run(std::nullopt);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.err.ends_with("Config written to " + run.config_path() + "\n"));
    EXPECT_EQ(read_file(run.config_path()),
              expected_config({{"interface", detected_interface_line()}}));
}

// The bytes FF and FE never occur in UTF-8. The bad line still uses up the interface question,
// which is why 7 reaches the interval and not the interface.
TEST(Configure, AnswerThatIsNotUtf8CountsAsEmpty) {
    ConfigureRun run;
    const ProgramResult result = run.run("\xFF\xFE\n7\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(
        read_file(run.config_path()),
        expected_config({{"interface", detected_interface_line()}, {"interval", "interval = 7"}}));
}

// Only three answers are given and the rest end with the input. The test does not create the
// directory elsewhere, so the program has to, and the default path must stay untouched.
TEST(Configure, WritesToTheWriteConfigPath) {
    ConfigureRun run;
    const std::string target = run.home / "elsewhere/wg.conf";
    const ProgramResult result = run.run("\n\n64\n", {"--write-config", target});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.err.ends_with("Config written to " + target + "\n"));
    EXPECT_FALSE(std::filesystem::exists(run.config_path()));
    EXPECT_EQ(read_file(target),
              expected_config({{"interface", detected_interface_line()}, {"size", "size = 64"}}));
}

TEST(Configure, HomeUnsetStopsOnlyAfterAllQuestions) {
    ConfigureRun run;
    ProgramRun program;
    program.args = {"--configure"};
    program.env = {{"HOME", std::nullopt}, {"PATH", run.path}};
    program.input = std::string(10, '\n');
    const ProgramResult result = run_program(program);
    Questions q;
    q.interface_hint = detected_hint();
    q.font_hint = " [auto: /fonts/Mono.ttf]";
    EXPECT_EQ(result.err, transcript(q) + "Cannot determine config path (HOME not set)\n");
    EXPECT_EQ(result.status, 101);
}

// A parent that ignores SIGCHLD or blocks every signal before it execs the program takes
// nothing from the hint.
TEST(Configure, FontHintFollowsFcMatch) {
    // A path counts only when fc-match succeeds and prints more than blanks: with exit 1 the
    // printed path is dropped, and two spaces give no hint.
    struct Case {
        std::string script; // empty: no fc-match on PATH at all
        std::string hint;
        ParentSignals parent_signals = ParentSignals::inherited;
    } cases[] = {
        {"echo /usr/share/fonts/Mono.ttf", " [auto: /usr/share/fonts/Mono.ttf]"},
        {"", ""},
        {"echo /fonts/Mono.ttf; exit 1", ""},
        {"printf '  \\n'", ""},
        {"echo /fonts/Mono.ttf", " [auto: /fonts/Mono.ttf]", ParentSignals::sigchld_ignored},
        {"echo /fonts/Mono.ttf", " [auto: /fonts/Mono.ttf]", ParentSignals::all_blocked},
    };
    for (const auto& [script, hint, parent_signals] : cases) {
        ConfigureRun run(script);
        run.parent_signals = parent_signals;
        const ProgramResult result = run.run(std::nullopt);
        // The prefix runs on into the next question, so an expected empty hint is really checked:
        // "auto-detect)" must be followed directly by ": Main color".
        const std::string prefix =
            INTRO + "Network interface" + detected_hint() +
            ": Update interval in seconds [2]: Window size (64, 96, 128) [96]: "
            "Font path (Enter for auto-detect)" +
            hint + ": Main color";
        EXPECT_TRUE(result.err.starts_with(prefix))
            << script << " (parent " << static_cast<int>(parent_signals) << ")\n"
            << result.err;
    }
}
