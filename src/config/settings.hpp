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

// Everything a user can configure. Optional texts from the file or the wizard are absent or
// non-empty; the command line may store an empty one.
// Every field has an initializer, so a designated initializer may name only what differs.
struct Settings {
    std::optional<std::string> interface {};
    std::uint64_t interval = DEFAULT_INTERVAL;
    std::uint64_t size = DEFAULT_SIZE;
    std::optional<std::string> font {};
    std::optional<std::string> theme {};
    Rgb color = DEFAULT_COLOR;
    Rgb dim_color = DEFAULT_DIM_COLOR;
    std::optional<std::string> left_click {};
    std::optional<std::string> middle_click {};
    std::optional<std::string> right_click {};
    bool background = false;
    bool verbose = false;
    bool quiet = false;
    bool operator==(const Settings&) const = default;
};

// What a config reload may change in a running dock: the look, the click commands and quiet.
// Everything else is fixed once the dock has started, a key added later included.
struct LiveSettings {
    std::optional<std::string> theme {};
    Rgb color = DEFAULT_COLOR;
    Rgb dim_color = DEFAULT_DIM_COLOR;
    std::optional<std::string> left_click {};
    std::optional<std::string> middle_click {};
    std::optional<std::string> right_click {};
    bool quiet = false;
};

LiveSettings live_part(const Settings& settings);

// The settings with the live part in place of their own.
Settings with_live_part(Settings settings, const LiveSettings& live);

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

// Gives the settings both colours of the theme they name, when it has a row.
void apply_theme_colors(Settings& settings);
