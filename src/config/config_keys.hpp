// The config file's keys, one row each: the reader, the writer, the line-break check and the
// tests all walk this table, so a new key is one row here and its field in one part of
// Settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config/settings.hpp"

// The setting a key stores into, in one part of Settings or the other: made from a pointer to a
// field of StartupSettings or of LiveSettings, so a row says by its field whether a reload
// changes the key in a running dock. The type says how a value is read and written.
template <typename Value> struct Field {
    using StartupMember = Value StartupSettings::*;
    using LiveMember = Value LiveSettings::*;

    StartupMember startup = nullptr;
    LiveMember live = nullptr;

    constexpr Field(StartupMember field) : startup(field) {}
    constexpr Field(LiveMember field) : live(field) {}
};

template <typename Value> Value& field_in(Settings& settings, Field<Value> field) {
    return field.live != nullptr ? settings.live.*field.live : settings.startup.*field.startup;
}

template <typename Value> const Value& field_in(const Settings& settings, Field<Value> field) {
    return field.live != nullptr ? settings.live.*field.live : settings.startup.*field.startup;
}

using TextField = Field<std::optional<std::string>>;
using NumberField = Field<std::uint64_t>;
using ColourField = Field<Rgb>;
using FlagField = Field<bool>;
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
    // A key whose comments end with a line naming every theme: that line's start, which the
    // names of the theme table complete, so a new theme shows in the written file.
    std::string_view themes_comment = {};
    // A text key that, left unset, is written commented with the interface detected now as its
    // example in place of the plain one.
    bool detected_example = false;
};

bool is_positive(std::uint64_t number);

// The lines the written file starts with, before the first key's comments.
inline constexpr std::string_view CONFIG_HEADER = "# wireGauge configuration\n"
                                                  "# See: wireGauge --help\n";

// In the order the written file holds them.
inline constexpr ConfigKey CONFIG_KEYS[] = {
    {.name = "interface",
     .field = &StartupSettings::interface,
     .comments = "\n# Network interface (auto-detected if not set)\n",
     .example = "# interface = eth0",
     .detected_example = true},
    {.name = "interval",
     .field = &StartupSettings::interval,
     .comments = "\n# Update interval in seconds (minimum 1)\n",
     .accepts = is_positive},
    {.name = "size",
     .field = &StartupSettings::size,
     .comments = "\n# Window size: 64, 96, or 128 pixels\n",
     .accepts = is_valid_size},
    {.name = "font",
     .field = &StartupSettings::font,
     .comments = "\n# Font file path (leave commented for auto-detect via fontconfig)\n",
     .example = "# font = /path/to/font.ttf"},
    {.name = "theme",
     .field = &LiveSettings::theme,
     .comments = "\n",
     .example = "# theme =",
     .themes_comment = "# Color theme: "},
    {.name = "color", .field = &LiveSettings::color, .comments = "\n# Main color (R, G, B)\n"},
    {.name = "dim_color",
     .field = &LiveSettings::dim_color,
     .comments = "\n# Dim color (R, G, B)\n"},
    {.name = "left_click",
     .field = &LiveSettings::left_click,
     .comments =
         "\n# Click commands\n# Suggestions: nm-connection-editor, nmtui, wireshark, iftop\n",
     .example = "# left_click ="},
    {.name = "middle_click",
     .field = &LiveSettings::middle_click,
     .comments = "# Middle click (default: reload config)\n",
     .example = "# middle_click ="},
    {.name = "right_click",
     .field = &LiveSettings::right_click,
     .comments = "",
     .example = "# right_click ="},
    {.name = "background",
     .field = &StartupSettings::background,
     .comments = "\n# Run in the background\n"},
    {.name = "verbose",
     .field = &StartupSettings::verbose,
     .comments = "\n# Show extra informational messages\n"},
    {.name = "quiet",
     .field = &LiveSettings::quiet,
     .comments = "\n# Suppress all non-error output\n"},
};

// The row of the key with exactly this name.
const ConfigKey* find_config_key(std::string_view name);
