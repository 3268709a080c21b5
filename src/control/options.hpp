// The command line: help text, validation, mode flags and apply_options.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"

using Arguments = std::vector<std::string>;

extern const std::string_view HELP_TEXT;

bool wants_help(const Arguments& args);
// The first argument after the program name that looks like an option ("--...") but is none.
std::optional<std::string> find_unknown_option(const Arguments& args);
bool has_argument(const Arguments& args, std::string_view exact);

// True for an argument that begins with "--": an option name, known or not, and never the
// value of an option or the PATH of --write-config.
bool looks_like_option(std::string_view arg);

// The PATH after the first "--write-config": the next argument unless it looks like an option.
std::optional<std::string> write_config_path_argument(const Arguments& args);

// Writes the options into the settings: flags only switch on, invalid values are dropped. The
// arguments are raw bytes; the texts stored (font, interface, theme) have every invalid UTF-8
// sequence replaced by U+FFFD, since they go into the config file, which must stay UTF-8.
void apply_options(Settings& settings, const Arguments& args);
