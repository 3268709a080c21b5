// The config file's keys, one row each: the reader, the writer and the line-break check all
// walk this table, so a new key is one row here and its field in Settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config/settings.hpp"

// The setting a key stores into; its type says how a value is read and written.
using TextField = std::optional<std::string> Settings::*;
using NumberField = std::uint64_t Settings::*;
using ColourField = Rgb Settings::*;
using FlagField = bool Settings::*;
using SettingField = std::variant<TextField, NumberField, ColourField, FlagField>;

struct ConfigKey {
    std::string_view name;
    SettingField field;
    // The annotated file's lines above the key's own line, each ended by its line feed.
    std::string_view comments;
    // A text key without a value: its commented example line. Other kinds comment out the
    // default value instead.
    std::string_view example = {};
    // A number key: the values a line may set; any other leaves the setting as it was. None
    // given: every number.
    bool (*accepts)(std::uint64_t) = nullptr;
};

bool is_positive(std::uint64_t number);

// The lines the written file starts with, before the first key's comments.
inline constexpr std::string_view CONFIG_HEADER = "# wireGauge configuration\n"
                                                  "# See: wireGauge --help\n";

// In the order the written file holds them.
inline constexpr ConfigKey CONFIG_KEYS[] = {
    {"interface", &Settings::interface, "\n# Network interface (auto-detected if not set)\n",
     "# interface = eth0"},
    {"interval",
     &Settings::interval,
     "\n# Update interval in seconds (minimum 1)\n",
     {},
     is_positive},
    {"size", &Settings::size, "\n# Window size: 64, 96, or 128 pixels\n", {}, is_valid_size},
    {"font", &Settings::font,
     "\n# Font file path (leave commented for auto-detect via fontconfig)\n",
     "# font = /path/to/font.ttf"},
    {"theme", &Settings::theme, "\n# Color theme: zenburn\n", "# theme ="},
    {"color", &Settings::color, "\n# Main color (R, G, B)\n"},
    {"dim_color", &Settings::dim_color, "\n# Dim color (R, G, B)\n"},
    {"left_click", &Settings::left_click,
     "\n# Click commands\n# Suggestions: nm-connection-editor, nmtui, wireshark, iftop\n",
     "# left_click ="},
    {"middle_click", &Settings::middle_click, "# Middle click (default: reload config)\n",
     "# middle_click ="},
    {"right_click", &Settings::right_click, "", "# right_click ="},
    {"background", &Settings::background, "\n# Run in the background\n"},
    {"verbose", &Settings::verbose, "\n# Show extra informational messages\n"},
    {"quiet", &Settings::quiet, "\n# Suppress all non-error output\n"},
};

// The row of the key with exactly this name.
const ConfigKey* find_config_key(std::string_view name);
