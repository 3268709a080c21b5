// The annotated config file: its text, writing it, and the final step of --write-config and
// --configure.
#include "config/config_writer.hpp"

#include <filesystem>
#include <span>
#include <string>
#include <sys/stat.h>
#include <variant>

#include "base/descriptors.hpp"
#include "base/error.hpp"
#include "base/file_reading.hpp"
#include "base/file_writing.hpp"
#include "config/config_keys.hpp"
#include "config/prompt.hpp"

namespace {

// A line feed would end the line early and turn the rest of the value into a line of its own.
bool writable(const std::optional<std::string>& value) {
    return value && value->find('\n') == std::string::npos;
}

// The active line for a value that differs from the default, else the default commented out.
std::string default_or_active(std::string_view key, const std::string& value,
                              const std::string& default_value) {
    const std::string line = std::string(key) + " = ";
    return value == default_value ? "# " + line + default_value : line + value;
}

// The key's line in the written file. An interface left to detection is written commented,
// with the interface detected now as its example.
std::string key_line(const ConfigKey& key, const Settings& s,
                     const std::optional<std::string>& detected_interface) {
    static const Settings defaults {};
    if (const auto* text = std::get_if<TextField>(&key.field)) {
        const std::optional<std::string>& value = field_in(s, *text);
        if (value && writable(value))
            return std::string(key.name) + " = " + *value;
        if (key.detected_example && detected_interface)
            return "# " + std::string(key.name) + " = " + *detected_interface + "  (auto-detected)";
        return std::string(key.example);
    }
    if (const auto* number = std::get_if<NumberField>(&key.field))
        return default_or_active(key.name, std::to_string(field_in(s, *number)),
                                 std::to_string(field_in(defaults, *number)));
    if (const auto* colour = std::get_if<ColourField>(&key.field))
        return default_or_active(key.name, format_rgb(field_in(s, *colour)),
                                 format_rgb(field_in(defaults, *colour)));
    const FlagField flag = std::get<FlagField>(key.field);
    return default_or_active(key.name, field_in(s, flag) ? "true" : "false",
                             field_in(defaults, flag) ? "true" : "false");
}

// Every theme's name in the order of the table, joined by ", ".
std::string theme_names() {
    std::string names;
    for (const Theme& theme : theme_table())
        names += (names.empty() ? "" : ", ") + std::string(theme.name);
    return names;
}

// A path that names a folder: the name of the file would be missing, and a folder made for it
// would be left behind by the write that fails on it.
Result<void> refuse_folder(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    struct stat status {};
    if (name.empty() || name == "." || name == ".." ||
        (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)))
        return Error::own("not writing " + path +
                          ": the path names a folder; give the path of a file");
    return {};
}

} // namespace

std::string config_text(const Settings& s, const std::optional<std::string>& detected_interface) {
    std::string text(CONFIG_HEADER);
    for (const ConfigKey& key : CONFIG_KEYS) {
        text += key.comments;
        if (!key.themes_comment.empty())
            text += std::string(key.themes_comment) + theme_names() + "\n";
        text += key_line(key, s, detected_interface);
        text += '\n';
    }
    return text;
}

Result<void> write_config(const std::string& path, const Settings& settings,
                          const std::optional<std::string>& detected_interface,
                          const std::string& proc_root, WhenPresent when_present) {
    if (Result<void> file = refuse_folder(path); !file)
        return file;
    const std::string text = config_text(settings, detected_interface);
    Result<NewFolders> folders = create_folders_for(path);
    if (!folders)
        return folders.error();
    Result<void> written = when_present == WhenPresent::replace
                               ? replace_file(path, text, proc_root)
                               : create_file(path, text, proc_root);
    folders.value().kept = written.ok();
    return written;
}

std::vector<std::string_view> keys_with_line_breaks(const Settings& s) {
    std::vector<std::string_view> keys;
    for (const ConfigKey& key : CONFIG_KEYS)
        if (const auto* text = std::get_if<TextField>(&key.field))
            if (field_in(s, *text) && !writable(field_in(s, *text)))
                keys.push_back(key.name);
    return keys;
}

void report_unwritten(const Settings& settings) {
    for (const std::string_view key : keys_with_line_breaks(settings))
        print_err("wireGauge: the " + std::string(key) +
                  " value contains a line break and cannot be saved; its line is written commented "
                  "out\n");
}

Result<int> confirm_and_write_config(const Settings& settings,
                                     const std::optional<std::string>& path,
                                     const std::optional<std::string>& detected_interface,
                                     const std::string& proc_root) {
    if (!path) {
        print_err("Cannot determine config path (HOME not set)\n");
        return 101;
    }
    if (Result<void> file = refuse_folder(*path); !file)
        return file.error();
    const bool present = path_exists(*path);
    if (present) {
        const std::string answer =
            prompt_line("Config already exists at " + escaped(*path) + ". Overwrite? [y/N] ");
        if (!is_yes(answer)) {
            print_err("Aborted.\n");
            return 0;
        }
    }
    // A file that appears after the check is never replaced unasked: the run fails with the
    // error that says so, and running it again asks.
    const WhenPresent when_present = present ? WhenPresent::replace : WhenPresent::keep;
    if (Result<void> written =
            write_config(*path, settings, detected_interface, proc_root, when_present);
        !written)
        return written.error();
    report_unwritten(settings);
    print_err("Config written to " + escaped(*path) + "\n");
    return 0;
}
