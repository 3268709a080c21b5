// The annotated config file: its text, its place on disk, and the final step of --write-config
// and --configure.
#include "config/config_writer.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/files.hpp"
#include "config/prompt.hpp"

namespace {

// A line feed would end the line early and turn the rest of the value into a line of its own.
bool writable(const std::optional<std::string>& value) {
    return value && value->find('\n') == std::string::npos;
}

// The active line when the value is present and fits on a line, else the commented example.
std::string text_line(const char* key, const std::optional<std::string>& value,
                      const char* example) {
    return writable(value) ? std::string(key) + " = " + *value : example;
}

// The active line for a value that differs from the default, else the default commented out.
std::string default_or_active(const char* key, const std::string& value,
                              const std::string& default_value) {
    return value == default_value ? "# " + std::string(key) + " = " + default_value
                                  : std::string(key) + " = " + value;
}

// Tells the user which values were left out of the written file.
void report_unwritten(const Settings& settings) {
    for (const std::string_view key : keys_with_line_breaks(settings))
        print_err("wireGauge: the " + std::string(key) +
                  " value contains a line break and cannot be saved; its line is written commented "
                  "out\n");
}

} // namespace

std::string config_text(const Settings& s, const std::optional<std::string>& detected_interface) {
    std::string interface_line;
    if (writable(s.interface))
        interface_line = "interface = " + *s.interface;
    else if (detected_interface)
        interface_line = "# interface = " + *detected_interface + "  (auto-detected)";
    else
        interface_line = "# interface = eth0";

    const std::string lines[] = {
        "# wireGauge configuration",
        "# See: wireGauge --help",
        "",
        "# Network interface (auto-detected if not set)",
        interface_line,
        "",
        "# Update interval in seconds (minimum 1)",
        default_or_active("interval", std::to_string(s.interval), std::to_string(DEFAULT_INTERVAL)),
        "",
        "# Window size: 64, 96, or 128 pixels",
        default_or_active("size", std::to_string(s.size), std::to_string(DEFAULT_SIZE)),
        "",
        "# Font file path (leave commented for auto-detect via fontconfig)",
        text_line("font", s.font, "# font = /path/to/font.ttf"),
        "",
        "# Color theme: zenburn",
        text_line("theme", s.theme, "# theme ="),
        "",
        "# Main color (R, G, B)",
        default_or_active("color", format_rgb(s.color), format_rgb(DEFAULT_COLOR)),
        "",
        "# Dim color (R, G, B)",
        default_or_active("dim_color", format_rgb(s.dim_color), format_rgb(DEFAULT_DIM_COLOR)),
        "",
        "# Click commands",
        "# Suggestions: nm-connection-editor, nmtui, wireshark, iftop",
        text_line("left_click", s.left_click, "# left_click ="),
        "# Middle click (default: reload config)",
        text_line("middle_click", s.middle_click, "# middle_click ="),
        text_line("right_click", s.right_click, "# right_click ="),
        "",
        "# Run in the background",
        s.background ? "background = true" : "# background = false",
        "",
        "# Show extra informational messages",
        s.verbose ? "verbose = true" : "# verbose = false",
        "",
        "# Suppress all non-error output",
        s.quiet ? "quiet = true" : "# quiet = false",
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

Result<void> write_config(const std::string& path, const Settings& settings,
                          const std::optional<std::string>& detected_interface) {
    const std::string text = config_text(settings, detected_interface);

    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (!dir.empty()) {
        std::error_code error;
        // Missing directories get 0777 before the umask, like mkdir -p.
        std::filesystem::create_directories(dir, error);
        if (error)
            return Error::os(error.value(), "cannot create the directory " + dir.string());
    }

    return replace_file(path, text);
}

std::vector<std::string_view> keys_with_line_breaks(const Settings& s) {
    const std::pair<std::string_view, const std::optional<std::string>*> texts[] = {
        {"interface", &s.interface},
        {"font", &s.font},
        {"theme", &s.theme},
        {"left_click", &s.left_click},
        {"middle_click", &s.middle_click},
        {"right_click", &s.right_click},
    };
    std::vector<std::string_view> keys;
    for (const auto& [key, value] : texts)
        if (*value && !writable(*value))
            keys.push_back(key);
    return keys;
}

bool is_yes(std::string_view answer) {
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

Result<int> confirm_and_write_config(const Settings& settings, std::optional<std::string> path,
                                     const std::optional<std::string>& detected_interface) {
    if (!path)
        path = config_path();
    if (!path) {
        print_err("Cannot determine config path (HOME not set)\n");
        return 101;
    }
    if (path_exists(*path)) {
        const std::string answer =
            prompt_line("Config already exists at " + *path + ". Overwrite? [y/N] ");
        if (!is_yes(answer)) {
            print_err("Aborted.\n");
            return 0;
        }
    }
    if (Result<void> written = write_config(*path, settings, detected_interface); !written)
        return written.error();
    report_unwritten(settings);
    print_err("Config written to " + *path + "\n");
    return 0;
}

void write_missing_config(const Settings& settings,
                          const std::optional<std::string>& detected_interface,
                          const std::optional<std::string>& path) {
    if (!path || path_exists(*path))
        return;
    if (Result<void> written = write_config(*path, settings, detected_interface); !written) {
        print_err("wireGauge: failed to write config: " + error_text(written.error()) + "\n");
        return;
    }
    report_unwritten(settings);
    if (!settings.quiet)
        print_err("wireGauge: wrote default config to " + *path + "\n");
}
