// Where the config file lives and how it becomes a Settings record.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.hpp"

// HOME + ".config/wireGauge/config"; absent when HOME is unset or not valid UTF-8.
std::optional<std::string> config_path(const char* home = std::getenv("HOME"));

// The defaults overlaid by the lines of a config text, which must be valid UTF-8.
Settings parse_config(std::string_view text);

// The defaults overlaid by the config file at the path. Never fails and never prints: a missing,
// unreadable or non-UTF-8 file gives the defaults, a line that breaks its rule is skipped.
Settings load_config(const std::optional<std::string>& path = config_path());
