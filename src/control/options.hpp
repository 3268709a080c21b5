// The command line: help text, validation and mode flags. The options that write into the
// settings are config's apply_options.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/apply_options.hpp"

extern const std::string_view HELP_TEXT;

bool wants_help(const Arguments& args);
// The first argument after the program name that looks like an option ("--...") but is none.
std::optional<std::string> find_unknown_option(const Arguments& args);

// True for an argument that begins with "--": an option name, known or not, and never the
// value of an option or the PATH of --write-config.
bool looks_like_option(std::string_view arg);

// The PATH after the first "--write-config": the next argument unless it looks like an option.
std::optional<std::string> write_config_path_argument(const Arguments& args);
