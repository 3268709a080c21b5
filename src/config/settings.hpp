// The settings record, its colours and the colour themes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb DEFAULT_COLOR {0, 255, 0};
inline constexpr Rgb DEFAULT_DIM_COLOR {0, 200, 0};

// The outermost and innermost ring colours of the face's frame; the rings between run linearly
// from one to the other. Dark at the top and left, light at the bottom and right: the face
// looks sunken.
struct BevelColors {
    Rgb top_left_outer, top_left_inner;
    Rgb bottom_right_outer, bottom_right_inner;
};

// Everything a theme decides about the face's look.
struct Theme {
    std::string_view name;
    Rgb color;
    Rgb dim_color;
    BevelColors bevel;
};

// The look when no theme with a row is named.
inline constexpr Theme DEFAULT_THEME {
    "",
    DEFAULT_COLOR,
    DEFAULT_DIM_COLOR,
    {{30, 30, 30}, {55, 55, 55}, {160, 160, 160}, {120, 120, 120}}};
inline constexpr std::uint64_t DEFAULT_INTERVAL = 2;
inline constexpr std::uint64_t DEFAULT_SIZE = 96;

// Everything a user can configure, in two parts by what a reload does to a running dock.
// Optional texts from the file or the wizard are absent or non-empty; the command line may
// store an empty one. Every field has an initializer, so a designated initializer may name
// only what differs. Each field is declared once: the parts are never copied field by field.

// What the dock is built from at start-up: the sampler, the window and the font. A reload reads
// them anew, and writes them into a config it creates, but the running dock keeps its own.
struct StartupSettings {
    std::optional<std::string> interface {};
    std::uint64_t interval = DEFAULT_INTERVAL;
    std::uint64_t size = DEFAULT_SIZE;
    std::optional<std::string> font {};
    bool background = false;
    // Written back to the file; no message depends on it.
    bool verbose = false;
    bool operator==(const StartupSettings&) const = default;
};

// What a reload changes at once in a running dock: the look, the click commands and quiet.
struct LiveSettings {
    std::optional<std::string> theme {};
    Rgb color = DEFAULT_COLOR;
    Rgb dim_color = DEFAULT_DIM_COLOR;
    std::optional<std::string> left_click {};
    std::optional<std::string> middle_click {};
    std::optional<std::string> right_click {};
    bool quiet = false;
    bool operator==(const LiveSettings&) const = default;
};

// The settings of a run: the config file and the options, replaced whole by a reload.
struct Settings {
    StartupSettings startup {};
    LiveSettings live {};
    bool operator==(const Settings&) const = default;
};

// True for the three sizes the dock can have: 64, 96 and 128.
bool is_valid_size(std::uint64_t size);

// "R, G, B" with three unsigned numbers up to 255; blanks around each number are allowed.
std::optional<Rgb> parse_rgb(std::string_view text);

// The colour as the config file and the wizard write it: "R, G, B" in decimal.
std::string format_rgb(Rgb color);

// Every theme, in the order of its table. A name is lower-case ASCII letters, so a name with any
// other character finds no theme.
std::span<const Theme> theme_table();

// The theme whose name equals the given one ignoring ASCII case.
std::optional<Theme> find_theme(std::string_view name);

// The named theme, or the built-in look when the name has no row or there is none.
Theme theme_or_default(const std::optional<std::string>& name);

// Gives the look both colours of the theme it names, when that has a row.
void apply_theme_colors(LiveSettings& look);
