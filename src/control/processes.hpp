// Background mode, click commands and the reaping of the dock's children.
#pragma once

#include <optional>
#include <string>

// Forks; the foreground process prints the child's pid (unless quiet) and exits 0. Returns in
// the child, which leads a new session. Exits 1 with "wireGauge: fork failed" on failure.
void detach(bool quiet);

// From here on the kernel reaps each child of the dock as it ends, whether the dock started it
// or inherited it, and the children that ended before are reaped at once. No child can be
// waited for afterwards, so this comes after the last one start-up waits for (the font probe).
void hand_reaping_to_kernel();

// Starts `sh -c command` without waiting; nothing happens for an absent or empty command.
void run_click_command(const std::optional<std::string>& command);
