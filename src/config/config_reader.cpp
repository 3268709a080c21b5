// The config file's place and its lenient line-by-line reader.
#include "config/config_reader.hpp"

#include <new>
#include <string_view>

#include "base/files.hpp"
#include "base/text_rules.hpp"

namespace {

// What the lines of one file have set so far, beyond the record itself: a theme fills in only
// the colours that no valid line gave.
struct Reading {
    Settings settings;
    std::optional<Rgb> color_line;
    std::optional<Rgb> dim_color_line;
};

void set_text(std::optional<std::string>& field, std::string_view value) {
    if (!value.empty())
        field = std::string(value);
}

void set_colour(std::optional<Rgb>& field, std::string_view value) {
    if (const auto rgb = parse_rgb(value))
        field = *rgb;
}

void apply_line(Reading& reading, std::string_view key, std::string_view value) {
    Settings& s = reading.settings;
    if (key == "interface") {
        set_text(s.interface, value);
    } else if (key == "interval") {
        if (const auto interval = parse_unsigned(value); interval && *interval != 0)
            s.interval = *interval;
    } else if (key == "size") {
        if (const auto size = parse_unsigned(value); size && is_valid_size(*size))
            s.size = *size;
    } else if (key == "font") {
        set_text(s.font, value);
    } else if (key == "theme") {
        set_text(s.theme, value);
    } else if (key == "color") {
        set_colour(reading.color_line, value);
    } else if (key == "dim_color") {
        set_colour(reading.dim_color_line, value);
    } else if (key == "left_click") {
        set_text(s.left_click, value);
    } else if (key == "middle_click") {
        set_text(s.middle_click, value);
    } else if (key == "right_click") {
        set_text(s.right_click, value);
    } else if (key == "background") {
        s.background = value == "true";
    } else if (key == "verbose") {
        s.verbose = value == "true";
    } else if (key == "quiet") {
        s.quiet = value == "true";
    }
}

} // namespace

std::optional<std::string> config_path(const char* home) {
    if (home == nullptr || !is_valid_utf8(home))
        return std::nullopt;
    std::string path = home;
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
    apply_theme_colors(settings);
    settings.color = reading.color_line.value_or(settings.color);
    settings.dim_color = reading.dim_color_line.value_or(settings.dim_color);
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
