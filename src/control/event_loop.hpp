// The dock's main loop: events, the sampling schedule and redraws.
#pragma once

#include <string>

#include "base/process_inputs.hpp"
#include "base/result.hpp"

#include "config/apply_options.hpp"
#include "config/settings.hpp"
#include "control/processes.hpp"
#include "netstat/rate_sampler.hpp"
#include "render/font.hpp"
#include "render/framebuffer.hpp"
#include "x11dock/dock_window.hpp"

// The settings of a running dock.
struct DockSettings {
    // The start-up part as it was when the loop started: the sampler, the window and the font
    // were made from it, so the interval, size, interface, font and background stay for the
    // run. It holds no live field, so nothing can read a stale one here.
    const StartupSettings fixed;
    // The last load with the options laid over it, replaced whole by each reload: the dock goes
    // by its live part, and a reload that writes a missing config writes all of it.
    Settings current;
};

// The middle click's reload: writes a missing config with the current settings, replaces them
// with the file and the options, and says so unless quiet.
void reload_config(DockSettings& settings, const Arguments& args, const ProcessInputs& inputs);

// The state the loop owns for the whole run.
struct DockState {
    DockSettings settings;
    const Arguments args;
    const ProcessInputs inputs;
    RateSampler sampler;
    Framebuffer framebuffer;
    FontFace font;
    DockWindow dock;
    ClickCommands commands;
};

// Runs until the window manager closes the dock (ok) or the connection breaks (error).
Result<void> run_event_loop(DockState& state);
