// Background mode and click commands.
#pragma once

#include <optional>
#include <string>

// Forks; the foreground process prints the child's pid (unless quiet) and exits 0. Returns in
// the child, which leads a new session. Exits 1 with "wireGauge: fork failed" on failure.
void detach(bool quiet);

// Starts `sh -c command` without waiting; nothing happens for an absent or empty command.
void run_click_command(const std::optional<std::string>& command);

// Collects finished click commands without blocking, so none stays a zombie.
void reap_children();
