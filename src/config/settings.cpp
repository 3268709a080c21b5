// Colours, themes and the valid dock sizes.
#include "config/settings.hpp"

#include <array>

#include "text/text_rules.hpp"

namespace {

constexpr std::array<Theme, 1> THEMES = {
    Theme{"zenburn", Rgb{220, 193, 153}, Rgb{180, 158, 125}},
};

} // namespace

bool is_valid_size(std::uint64_t size) { return size == 64 || size == 96 || size == 128; }

std::optional<Rgb> parse_rgb(std::string_view text) {
    std::array<std::uint8_t, 3> components{};
    std::size_t count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece =
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (count == components.size())
            return std::nullopt;
        const auto number = parse_unsigned(trim(piece));
        if (!number || *number > 255)
            return std::nullopt;
        components[count++] = static_cast<std::uint8_t>(*number);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (count != components.size())
        return std::nullopt;
    return Rgb{components[0], components[1], components[2]};
}

std::optional<Theme> find_theme(std::string_view name) {
    for (const Theme& theme : THEMES)
        if (equals_ignoring_ascii_case(name, theme.name))
            return theme;
    return std::nullopt;
}
