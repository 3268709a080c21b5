// The expected config text, kept apart from the writer so that a change to either shows.
#include "support/expected_config.hpp"

#include <iterator>
#include <optional>
#include <utility>

#include "netstat/interface.hpp"

namespace {

const char* const DEFAULT_LINES[] = {
    "# wireGauge configuration",
    "# See: wireGauge --help",
    "",
    "# Network interface (auto-detected if not set)",
    "# interface = eth0",
    "",
    "# Update interval in seconds (minimum 1)",
    "# interval = 2",
    "",
    "# Window size: 64, 96, or 128 pixels",
    "# size = 96",
    "",
    "# Font file path (leave commented for auto-detect via fontconfig)",
    "# font = /path/to/font.ttf",
    "",
    "# Color theme: zenburn",
    "# theme =",
    "",
    "# Main color (R, G, B)",
    "# color = 0, 255, 0",
    "",
    "# Dim color (R, G, B)",
    "# dim_color = 0, 200, 0",
    "",
    "# Click commands",
    "# Suggestions: nm-connection-editor, nmtui, wireshark, iftop",
    "# left_click =",
    "# Middle click (default: reload config)",
    "# middle_click =",
    "# right_click =",
    "",
    "# Run in the background",
    "# background = false",
    "",
    "# Show extra informational messages",
    "# verbose = false",
    "",
    "# Suppress all non-error output",
    "# quiet = false",
};

} // namespace

std::string config_file(const TempDir& home) {
    return home / ".config/wireGauge/config";
}

std::string expected_config(const std::map<int, std::string>& changed_lines) {
    static_assert(std::size(DEFAULT_LINES) == 39);
    std::string text;
    for (int number = 1; number <= 39; ++number) {
        const auto change = changed_lines.find(number);
        text += (change != changed_lines.end() ? change->second : DEFAULT_LINES[number - 1]);
        text += "\n";
    }
    return text;
}

std::string detected_interface_line() {
    const auto name = detect_interface("/proc", "/sys");
    return name ? "# interface = " + *name + "  (auto-detected)" : "# interface = eth0";
}
