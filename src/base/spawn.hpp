// Starting other programs with the clean slate a child of ours needs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "base/result.hpp"

// One of our descriptors copied onto one of the child's own (0, 1 or 2).
struct Redirect {
    int from = -1;
    int to = -1;
};

// The first file of this name in the folders of the search path (colon-separated, as in PATH; an
// empty entry is the current folder) that is a regular file we may execute.
std::optional<std::string> find_in_search_path(std::string_view name, std::string_view search_path);

// Starts the program argv[0] (argv is never empty), found through PATH unless the name holds a
// slash, with the arguments and our environment, and returns its pid without waiting. The child
// starts with no signal blocked and with SIGPIPE and SIGCHLD at their defaults, as from a shell,
// whatever the program does with them for itself; the redirects are applied in order, and every
// other descriptor of ours is close-on-exec.
Result<pid_t> spawn_program(const std::vector<std::string>& argv,
                            std::span<const Redirect> redirects = {});
