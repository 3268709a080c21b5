// The expected config text, kept apart from the writer so that a change to either shows.
#include "support/expected_config.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/settings.hpp"
#include "netstat/interface.hpp"

namespace {

constexpr std::string_view HEADER_LINES[] = {
    "# wireGauge configuration",
    "# See: wireGauge --help",
};

// "# Color theme: " and every theme's name, from the theme table, so that a new theme needs no
// edit here.
std::string themes_comment() {
    std::string line = "# Color theme: ";
    for (std::size_t i = 0; i < theme_table().size(); ++i)
        line += (i == 0 ? "" : ", ") + std::string(theme_table()[i].name);
    return line;
}

struct KeyLines {
    std::string_view key;
    // The lines above the key's own, then the key's line as the defaults write it.
    std::vector<std::string> lines;
};

// In the order of the file; a new key is one row here.
const KeyLines DEFAULT_KEYS[] = {
    {"interface", {"", "# Network interface (auto-detected if not set)", "# interface = eth0"}},
    {"interval", {"", "# Update interval in seconds (minimum 1)", "# interval = 2"}},
    {"size", {"", "# Window size: 64, 96, or 128 pixels", "# size = 96"}},
    {"font",
     {"", "# Font file path (leave commented for auto-detect via fontconfig)",
      "# font = /path/to/font.ttf"}},
    {"theme", {"", themes_comment(), "# theme ="}},
    {"color", {"", "# Main color (R, G, B)", "# color = 0, 255, 0"}},
    {"dim_color", {"", "# Dim color (R, G, B)", "# dim_color = 0, 200, 0"}},
    {"left_click",
     {"", "# Click commands", "# Suggestions: nm-connection-editor, nmtui, wireshark, iftop",
      "# left_click ="}},
    {"middle_click", {"# Middle click (default: reload config)", "# middle_click ="}},
    {"right_click", {"# right_click ="}},
    {"background", {"", "# Run in the background", "# background = false"}},
    {"verbose", {"", "# Show extra informational messages", "# verbose = false"}},
    {"quiet", {"", "# Suppress all non-error output", "# quiet = false"}},
};

} // namespace

std::string config_file(const TempDir& home) {
    return home / ".config/wireGauge/config";
}

std::string expected_config(const std::map<std::string, std::string>& changed_keys) {
    // A misspelt key would otherwise leave the test expecting the defaults without a word.
    for (const auto& changed : changed_keys)
        if (std::ranges::none_of(DEFAULT_KEYS,
                                 [&](const KeyLines& row) { return row.key == changed.first; }))
            ADD_FAILURE() << "the written config has no key \"" << changed.first << "\" (for \""
                          << changed.second << "\")";
    std::string text;
    for (const std::string_view line : HEADER_LINES)
        text.append(line).append("\n");
    for (const KeyLines& row : DEFAULT_KEYS) {
        const auto change = changed_keys.find(std::string(row.key));
        for (std::size_t i = 0; i < row.lines.size(); ++i) {
            const bool own_line = i + 1 == row.lines.size();
            text.append(own_line && change != changed_keys.end() ? change->second : row.lines[i]);
            text.append("\n");
        }
    }
    return text;
}

std::string detected_interface_line() {
    const auto name = detect_interface("/proc", "/sys");
    return name ? "# interface = " + *name + "  (auto-detected)" : "# interface = eth0";
}
