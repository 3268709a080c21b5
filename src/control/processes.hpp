// Background mode and click commands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Forks; the foreground process prints the child's pid (unless quiet) and exits 0. Returns in
// the child, which leads a new session. Exits 1 with "wireGauge: fork failed" on failure.
void detach(bool quiet);

// The click commands started and not yet reaped. The dock has no other children, so while
// none is left a pass asks the kernel for none.
struct ClickCommands {
    std::size_t unreaped = 0;
};

// Starts `sh -c command` without waiting and counts it; nothing happens for an absent or empty
// command.
void run_click_command(ClickCommands& commands, const std::optional<std::string>& command);

// Collects finished click commands without blocking, so none stays a zombie; makes no system
// call when none was started since the last one was reaped.
void reap_children(ClickCommands& commands);
