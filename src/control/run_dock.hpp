// The run mode: the running dock built in its fixed order, then the event loop.
#pragma once

#include "base/result.hpp"
#include "config/settings.hpp"
#include "control/options.hpp"
#include "x11dock/connection.hpp"

// Resolves the interface, detaches when asked, loads the font, opens the dock window on the
// display the environment names, starts the sampler and runs the loop. Gives the exit status
// (0 when the dock was closed, 1 when no interface is usable) or the fatal error that stopped
// it.
Result<int> run_dock(Settings settings, const Arguments& args,
                     const DisplayEnvironment& environment);
