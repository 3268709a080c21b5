// The config file's place and its lenient line-by-line reader.
#include "config/config_reader.hpp"

#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/file_reading.hpp"
#include "base/text_rules.hpp"
#include "config/config_keys.hpp"

namespace {

// What the lines of one file have set so far, beyond the record itself: a theme fills in only
// the colours that no valid line gave.
struct Reading {
    Settings settings;
    std::optional<Rgb> colour_lines[std::size(CONFIG_KEYS)];
};

// Stores one line's value the way its key's kind reads it; a value that breaks the kind's
// rule leaves the setting as it was.
void apply_line(Reading& reading, std::string_view name, std::string_view value) {
    const ConfigKey* key = find_config_key(name);
    if (key == nullptr)
        return;
    Settings& s = reading.settings;
    if (const auto* text = std::get_if<TextField>(&key->field)) {
        if (!value.empty())
            field_in(s, *text) = std::string(value);
    } else if (const auto* number = std::get_if<NumberField>(&key->field)) {
        if (const auto parsed = parse_unsigned(value);
            parsed && (key->accepts == nullptr || key->accepts(*parsed)))
            field_in(s, *number) = *parsed;
    } else if (std::holds_alternative<ColourField>(key->field)) {
        if (const auto rgb = parse_rgb(value))
            reading.colour_lines[key - std::begin(CONFIG_KEYS)] = *rgb;
    } else {
        field_in(s, std::get<FlagField>(key->field)) = value == "true";
    }
}

} // namespace

std::optional<std::string> config_path(const std::optional<std::string>& home) {
    if (!home || !is_valid_utf8(*home))
        return std::nullopt;
    std::string path = *home;
    if (!path.empty() && !path.ends_with('/'))
        path += '/';
    return path + ".config/wireGauge/config";
}

Settings parse_config(std::string_view text) {
    Reading reading;
    while (!text.empty()) {
        const std::string_view line = trim(take_line(text));
        if (line.empty() || line.front() == '#')
            continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        apply_line(reading, trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }

    Settings& settings = reading.settings;
    apply_theme_colors(settings.live);
    for (std::size_t i = 0; i < std::size(CONFIG_KEYS); ++i)
        if (const auto rgb = reading.colour_lines[i])
            field_in(settings, std::get<ColourField>(CONFIG_KEYS[i].field)) = *rgb;
    return settings;
}

Settings load_config(const std::optional<std::string>& path) try {
    const std::optional<std::string> text =
        path ? read_text_file(*path, MAX_CONFIG_FILE_BYTES) : std::nullopt;
    return text ? parse_config(*text) : Settings {};
} catch (const std::bad_alloc&) {
    // The reader never fails: a config that memory cannot hold counts as unreadable, also in a
    // running dock that reloads it.
    return Settings {};
}
