// The dock's main loop: events, the sampling schedule and redraws.
#pragma once

#include <string>
#include <utility>

#include "base/process_inputs.hpp"
#include "base/result.hpp"

#include "config/apply_options.hpp"
#include "config/settings.hpp"
#include "netstat/rate_sampler.hpp"
#include "render/font.hpp"
#include "render/framebuffer.hpp"
#include "x11dock/dock_window.hpp"

struct DockSettings;

// The start-up part of the last load, which the running dock never goes by: a reload that finds
// no config file writes the settings as last loaded, and only reload_config can read them here.
class LastLoadedStartup {
  public:
    explicit LastLoadedStartup(StartupSettings startup) : startup_(std::move(startup)) {}

  private:
    StartupSettings startup_;
    friend void reload_config(DockSettings& settings, const Arguments& args,
                              const ProcessInputs& inputs);
};

// The settings of a running dock: the start-up part it was built from and the live part it
// goes by. There is no second start-up part to read by mistake: the last load's one is kept
// out of reach but for the reload that writes it.
struct DockSettings {
    // The start-up part as it was when the loop started: the sampler, the window and the font
    // were made from it, so the interval, size, interface, font and background stay for the
    // run.
    const StartupSettings fixed;
    // The live part of the last load with the options laid over it, replaced by each reload.
    LiveSettings live;
    LastLoadedStartup last_loaded;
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
};

// Runs until the window manager closes the dock (ok) or the connection breaks (error).
Result<void> run_event_loop(DockState& state);
