// The config file as a reload finds it: written first from the running settings when it is
// missing, then read.
#pragma once

#include <optional>
#include <string>

#include "config/settings.hpp"

// The settings a reload gives: the config file at path, read anew. When nothing exists there
// yet, the running settings are written there first, with the "wrote default config" or
// "failed to write config" message; a file that appears meanwhile is left to be read, without a
// message. Without a path (HOME unset) nothing is written and the defaults come back. procfs
// is at proc_root.
Settings load_config_for_reload(const std::optional<std::string>& path, const Settings& running,
                                const std::optional<std::string>& detected_interface,
                                const std::string& proc_root);
