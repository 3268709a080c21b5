// What a reload makes of the settings: the config file read anew (written first from the
// running settings when it is missing), then the options laid over it.
#pragma once

#include <optional>
#include <string>

#include "config/apply_options.hpp"
#include "config/settings.hpp"

// True when a reload writes the config file before reading it: there is a path (HOME is set)
// and nothing is at it. Only then does the caller need the detected interface.
bool reload_writes_config(const std::optional<std::string>& path);

// The settings a reload gives: the config file at path read anew with the options laid over
// it, to replace the running settings whole. When nothing exists at the path yet, the running
// settings are written there first, with the detected interface in the commented interface
// line, and the "wrote default config" or "failed to write config" message; a file that
// appears meanwhile is left to be read, without a message. Without a path (HOME unset) nothing
// is written and the file's part is the defaults. procfs is at proc_root.
Settings reload_settings(const std::optional<std::string>& path, const Settings& running,
                         const Arguments& args,
                         const std::optional<std::string>& detected_interface,
                         const std::string& proc_root);
