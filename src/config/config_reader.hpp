// Where the config file lives and how it becomes a Settings record.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings.hpp"

// Far beyond any config a person writes (a long click command included); a larger file is not
// a config, and reading it would only cost memory and time.
inline constexpr std::size_t MAX_CONFIG_FILE_BYTES = std::size_t {16} * 1024 * 1024;

// HOME + ".config/wireGauge/config"; absent when HOME is unset or not valid UTF-8.
std::optional<std::string> config_path(const std::optional<std::string>& home);

// The defaults overlaid by the lines of a config text, which must be valid UTF-8.
Settings parse_config(std::string_view text);

// The defaults overlaid by the config file at the path. Never fails and never prints: a missing,
// unreadable, non-UTF-8 or larger than MAX_CONFIG_FILE_BYTES file gives the defaults, a line
// that breaks its rule is skipped.
Settings load_config(const std::optional<std::string>& path);
