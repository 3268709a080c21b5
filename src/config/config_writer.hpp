// The annotated config file: its text, writing it, and the final step of --write-config and
// --configure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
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
// create_file with procfs at proc_root; a write that fails takes away the directories it made.
// A path that names a folder (it ends in "/", or a folder is there) is refused before anything
// is made. The detected interface goes into the commented interface line when none is set.
Result<void> write_config(const std::string& path, const Settings& settings,
                          const std::optional<std::string>& detected_interface,
                          const std::string& proc_root,
                          WhenPresent when_present = WhenPresent::replace);

// The keys whose values hold a line feed, which config_text writes in their default form.
std::vector<std::string_view> keys_with_line_breaks(const Settings& settings);

// Tells the user which values were left out of the written file, whatever quiet says.
void report_unwritten(const Settings& settings);

// The writing step of --write-config and --configure: writes to the path (the one given, else
// the default one; absent when that needs HOME and HOME is unset), asking before replacing an
// existing file (a folder's path is refused without a question), and reports. Gives the exit status
// (0, or 101 without a path), or the write failure for the caller to report as a fatal error.
// procfs is at proc_root.
Result<int> confirm_and_write_config(const Settings& settings,
                                     const std::optional<std::string>& path,
                                     const std::optional<std::string>& detected_interface,
                                     const std::string& proc_root);
