// The options that write into the settings, laid over the config file at start-up and at each
// reload.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"

// The command line as given, the program name first.
using Arguments = std::vector<std::string>;

bool has_argument(const Arguments& args, std::string_view exact);

// Writes the options into the settings: flags only switch on, invalid values are dropped. The
// arguments are raw bytes; the texts stored (font, interface, theme) have every invalid UTF-8
// sequence replaced by U+FFFD, since they go into the config file, which must stay UTF-8.
void apply_options(Settings& settings, const Arguments& args);
