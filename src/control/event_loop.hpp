// The dock's main loop: events, the sampling schedule and redraws.
#pragma once

#include <string>

#include "base/process_inputs.hpp"
#include "base/result.hpp"

#include "config/settings.hpp"
#include "control/options.hpp"
#include "netstat/rate_sampler.hpp"
#include "render/font.hpp"
#include "render/framebuffer.hpp"
#include "x11dock/dock_window.hpp"

// The state the loop owns for the whole run.
struct DockState {
    // The settings as start-up resolved them. A reload changes none of them: the interface,
    // interval, size, font and background stay; the live ones here are only where `live` began.
    const Settings startup;
    // What a reload replaces: the look, the click commands and quiet.
    LiveSettings live;
    const Arguments args;
    const ProcessInputs inputs;
    RateSampler sampler;
    Framebuffer framebuffer;
    FontFace font;
    DockWindow dock;
};

// Runs until the window manager closes the dock (ok) or the connection breaks (error).
Result<void> run_event_loop(DockState& state);
