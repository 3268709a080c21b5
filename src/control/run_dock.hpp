// The run mode: the running dock built in its fixed order, then the event loop.
#pragma once

#include "base/process_inputs.hpp"
#include "base/result.hpp"
#include "config/settings.hpp"
#include "control/options.hpp"

// Resolves the interface, detaches when asked, loads the font, opens the dock window on the
// display the inputs name, starts the sampler and runs the loop. Gives the exit status
// (0 when the dock was closed, 1 when no interface is usable) or the fatal error that stopped
// it.
Result<int> run_dock(Settings settings, const Arguments& args, const ProcessInputs& inputs);
