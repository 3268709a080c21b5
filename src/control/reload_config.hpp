// The middle click's reload: the config file and the options again, for what may change.
#pragma once

#include "base/process_inputs.hpp"
#include "config/settings.hpp"
#include "control/options.hpp"

// Writes a missing config with the running settings, then loads the file and the options anew
// and gives the part of them that a running dock takes.
LiveSettings reload_config(const Settings& running, const Arguments& args,
                           const ProcessInputs& inputs);
