// Colours, themes and the valid dock sizes.
#include "config/settings.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "base/text_rules.hpp"

namespace {

constexpr auto THEMES = std::to_array<Theme>({
    {"zenburn",
     {220, 193, 153},
     {180, 158, 125},
     {{35, 32, 28}, {60, 55, 48}, {160, 145, 125}, {130, 118, 100}}},
});

// Lower-case ASCII letters only: one word to type on a command line, one spelling to match
// ignoring case, and every name with another character (a digit, a blank, a hyphen) stays free
// for tests and examples that need a name no theme will ever take.
constexpr bool is_theme_name(std::string_view name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// A second row of one name could never be found.
constexpr bool names_differ(std::span<const Theme> themes) {
    for (std::size_t i = 0; i < themes.size(); ++i)
        for (std::size_t j = i + 1; j < themes.size(); ++j)
            if (themes[i].name == themes[j].name)
                return false;
    return true;
}

static_assert(std::all_of(THEMES.begin(), THEMES.end(),
                          [](const Theme& theme) { return is_theme_name(theme.name); }),
              "a theme's name is lower-case ASCII letters");
static_assert(names_differ(THEMES), "two themes share a name");

std::optional<std::uint8_t> parse_component(std::string_view piece) {
    const auto number = parse_unsigned(trim(piece));
    if (!number || *number > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(*number);
}

} // namespace

bool is_valid_size(std::uint64_t size) {
    return size == 64 || size == 96 || size == 128;
}

std::optional<Rgb> parse_rgb(std::string_view text) {
    // Exactly two commas: one piece more or less, an empty one included, is no colour.
    const std::size_t first = text.find(',');
    const std::size_t second = first == std::string_view::npos ? first : text.find(',', first + 1);
    if (second == std::string_view::npos || text.find(',', second + 1) != std::string_view::npos)
        return std::nullopt;
    const auto red = parse_component(text.substr(0, first));
    const auto green = parse_component(text.substr(first + 1, second - first - 1));
    const auto blue = parse_component(text.substr(second + 1));
    if (!red || !green || !blue)
        return std::nullopt;
    return Rgb {*red, *green, *blue};
}

std::string format_rgb(Rgb color) {
    return std::to_string(color.red) + ", " + std::to_string(color.green) + ", " +
           std::to_string(color.blue);
}

std::span<const Theme> theme_table() {
    return THEMES;
}

std::optional<Theme> find_theme(std::string_view name) {
    for (const Theme& theme : THEMES)
        if (equals_ignoring_ascii_case(name, theme.name))
            return theme;
    return std::nullopt;
}

Theme theme_or_default(const std::optional<std::string>& name) {
    const std::optional<Theme> theme = name ? find_theme(*name) : std::nullopt;
    return theme.value_or(DEFAULT_THEME);
}

void apply_theme_colors(LiveSettings& look) {
    if (const std::optional<Theme> theme = look.theme ? find_theme(*look.theme) : std::nullopt) {
        look.color = theme->color;
        look.dim_color = theme->dim_color;
    }
}
