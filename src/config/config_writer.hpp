// The annotated config file: its text, writing it, and the final step of --write-config and
// --configure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "config/config_reader.hpp"
#include "config/settings.hpp"

// The annotated text: the header, then every key of CONFIG_KEYS under its comments.
// detected_interface fills the commented interface line when no interface is set. A value
// holding a line feed gets its line in the default form: written as it is, it would end its
// line early and make a config line of its own out of the rest.
std::string config_text(const Settings& settings,
                        const std::optional<std::string>& detected_interface);

// What writing does to a file at the path: replace it (the user agreed), or keep it, for a
// path that the caller found free and where a file may have appeared since (EEXIST).
enum class WhenPresent { replace, keep };

// Writes the annotated text to path, creating missing directories, through replace_file or
// create_file. The detected interface goes into the commented interface line when none is set.
Result<void> write_config(const std::string& path, const Settings& settings,
                          const std::optional<std::string>& detected_interface,
                          WhenPresent when_present = WhenPresent::replace);

// The keys whose values hold a line feed, which config_text writes in their default form.
std::vector<std::string_view> keys_with_line_breaks(const Settings& settings);

// True exactly for "y", "Y", "yes" and "YES".
bool is_yes(std::string_view answer);

// The writing step of --write-config and --configure: writes to the path given, else to the
// default one, asking before replacing an existing file, and reports. Gives the exit status (0,
// or 101 when HOME is needed but unset), or the write failure for the caller to report as a
// fatal error.
Result<int> confirm_and_write_config(const Settings& settings, std::optional<std::string> path,
                                     const std::optional<std::string>& detected_interface);

// Reload helper: writes the settings to the path (the default one) when nothing exists there,
// with the "wrote default config" and "failed to write config" messages. A file that appears
// there meanwhile is left to the reload to read, without a message.
void write_missing_config(const Settings& settings,
                          const std::optional<std::string>& detected_interface,
                          const std::optional<std::string>& path = config_path());
