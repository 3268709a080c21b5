// Background mode, click commands and the config reload.
#pragma once

#include <optional>
#include <string>

#include "base/process_inputs.hpp"
#include "config/settings.hpp"
#include "control/options.hpp"

// Forks; the foreground process prints the child's pid (unless quiet) and exits 0. Returns in
// the child, which leads a new session. Exits 1 with "wireGauge: fork failed" on failure.
void detach(bool quiet);

// Starts `sh -c command` without waiting; nothing happens for an absent or empty command.
void run_click_command(const std::optional<std::string>& command);

// Collects finished click commands without blocking, so none stays a zombie.
void reap_children();

// Writes a missing config with the running settings, then loads the file and the options anew
// and gives the part of them that a running dock takes.
LiveSettings reload_config(const Settings& running, const Arguments& args,
                           const ProcessInputs& inputs);
