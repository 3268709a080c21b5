// --configure: one question per setting on standard error, answers from standard input.
#include "config/wizard.hpp"

#include <cstdint>
#include <utility>

#include "base/descriptors.hpp"
#include "base/error.hpp"
#include "base/text_rules.hpp"
#include "config/prompt.hpp"

namespace {

// " [value]" for a set value, " [auto: suggestion]" when only a suggestion exists, else nothing.
std::string hint(const std::optional<std::string>& current,
                 const std::optional<std::string>& suggestion) {
    // A set value wins over the suggestion: with "eth0" set and "wlan0" detected the hint is "
    // [eth0]". A suggestion is only displayed, so pressing Enter at " [auto: wlan0]" leaves the
    // setting absent.
    if (current)
        return " [" + escaped(*current) + "]";
    if (suggestion)
        return " [auto: " + escaped(*suggestion) + "]";
    return {};
}

// Edits the interval in place. An empty answer, or one that parse_unsigned rejects, keeps the old
// value without a message; only zero is answered with one.
void ask_interval(std::uint64_t& interval) {
    const std::string answer =
        prompt_line("Update interval in seconds [" + std::to_string(interval) + "]: ");
    if (answer.empty())
        return;
    const auto number = parse_unsigned(answer);
    if (!number)
        return;
    // The event loop samples once the whole seconds passed reach the interval, so 0 would hold on
    // every pass and sample about five times a second.
    if (*number == 0)
        print_err("  Minimum interval is 1 second, keeping " + std::to_string(interval) + "\n");
    else
        interval = *number;
}

void ask_size(std::uint64_t& size) {
    const std::string answer =
        prompt_line("Window size (64, 96, 128) [" + std::to_string(size) + "]: ");
    if (answer.empty())
        return;
    const auto number = parse_unsigned(answer);
    if (!number)
        return;
    // The check sees the full 64-bit number, before run_dock narrows the size to 16 bits: 65600 is
    // refused here, where narrowing alone would turn it into 64.
    if (is_valid_size(*number))
        size = *number;
    else
        print_err("  Invalid size, keeping " + std::to_string(size) + "\n");
}

void ask_color(const std::string& label, Rgb& color) {
    const std::string answer = prompt_line(label + " R,G,B [" + format_rgb(color) + "]: ");
    if (answer.empty())
        return;
    // The colour is replaced whole or not at all: "10, 20, 300" fails on its last number and
    // leaves red and green untouched too.
    if (const auto parsed = parse_rgb(answer))
        color = *parsed;
    else
        print_err("  Invalid color, keeping current\n");
}

void ask_text(const std::string& question, std::optional<std::string>& value) {
    // Storing only non-empty answers keeps the rule that an optional text is absent or non-empty.
    // It also means that Enter keeps a value and cannot clear it.
    if (std::string answer = prompt_line(question); !answer.empty())
        value = std::move(answer);
}

void ask_command(const std::string& label, std::optional<std::string>& command) {
    ask_text(label + " click command [" + (command ? escaped(*command) : "none") + "]: ", command);
}

} // namespace

Settings run_wizard(const Settings& current, const std::optional<std::string>& detected_interface,
                    std::optional<std::string> font_suggestion) {
    // Both references point into this copy, so each answer lands in the returned settings while
    // the caller's stay as they were.
    Settings settings = current;
    StartupSettings& startup = settings.startup;
    LiveSettings& live = settings.live;
    print_err("wireGauge: interactive configuration\n\n");

    ask_text("Network interface" + hint(startup.interface, detected_interface) + ": ",
             startup.interface);
    ask_interval(startup.interval);
    ask_size(startup.size);

    // An empty suggestion counts as none; otherwise the question would show " [auto: ]".
    if (font_suggestion && font_suggestion->empty())
        font_suggestion.reset();
    ask_text("Font path (Enter for auto-detect)" + hint(startup.font, font_suggestion) + ": ",
             startup.font);

    ask_color("Main color", live.color);
    ask_color("Dim color", live.dim_color);
    ask_command("Left", live.left_click);
    ask_command("Middle", live.middle_click);
    ask_command("Right", live.right_click);

    const std::string background = prompt_line(std::string("Run in the background? [") +
                                               (startup.background ? "Y/n" : "y/N") + "]: ");
    // Enter keeps the current choice, the one shown as a capital letter; is_yes decides on
    // whatever else is typed.
    if (!background.empty())
        startup.background = is_yes(background);
    return settings;
}
