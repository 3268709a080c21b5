// The dock's main loop: drains the X events, samples on schedule, redraws at most once a pass.
#include "control/event_loop.hpp"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/descriptors.hpp"
#include "config/config_reader.hpp"
#include "config/reload.hpp"
#include "control/processes.hpp"
#include "netstat/interface.hpp"
#include "netstat/rate_sampler.hpp"
#include "render/face.hpp"
#include "x11dock/connection.hpp"
#include "x11dock/present.hpp"

namespace {

constexpr long PASS_NANOSECONDS = 200'000'000;
constexpr long NANOSECONDS_PER_SECOND = 1'000'000'000;

// Bit 7 of the response type marks an event that a client sent with SendEvent; a window
// manager's WM_DELETE_WINDOW arrives that way.
constexpr std::uint8_t SENT_EVENT_BIT = 0x80;

using Event = XcbOwned<xcb_generic_event_t>;

enum class Outcome { Running, Closed };

// Whole seconds from `since` to `now`, truncated; the monotonic clock never goes back.
std::uint64_t whole_seconds_between(const timespec& since, const timespec& now) {
    std::int64_t seconds = now.tv_sec - since.tv_sec;
    if (now.tv_nsec < since.tv_nsec)
        --seconds;
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Sleeps until one pass from now. Waking up at an absolute time lets a signal interrupt the
// sleep without shortening it: the next call sleeps only for what is left.
void sleep_one_pass() {
    timespec wake = monotonic_now();
    wake.tv_nsec += PASS_NANOSECONDS;
    if (wake.tv_nsec >= NANOSECONDS_PER_SECOND) {
        wake.tv_nsec -= NANOSECONDS_PER_SECOND;
        ++wake.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}

void handle_click(DockState& state, std::uint8_t button, bool& redraw_wanted) {
    const LiveSettings& live = state.settings.live;
    switch (button) {
    case XCB_BUTTON_INDEX_1:
        run_click_command(live.left_click);
        break;
    case XCB_BUTTON_INDEX_2:
        if (live.middle_click) {
            run_click_command(live.middle_click);
        } else {
            reload_config(state.settings, state.args, state.inputs);
            redraw_wanted = true;
        }
        break;
    case XCB_BUTTON_INDEX_3:
        run_click_command(live.right_click);
        break;
    default: // the wheel and extra buttons do nothing
        break;
    }
}

Outcome handle_event(DockState& state, const xcb_generic_event_t& event, bool& redraw_wanted) {
    switch (event.response_type & ~SENT_EVENT_BIT) {
    case XCB_BUTTON_PRESS: {
        const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
        if (press.event == state.dock.click_window)
            handle_click(state, press.detail, redraw_wanted);
        return Outcome::Running;
    }
    case XCB_CLIENT_MESSAGE: {
        // Only the first data value counts: neither the message type nor the window is checked.
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        if (message.data.data32[0] != state.dock.wm_delete_window)
            return Outcome::Running;
        if (!state.settings.live.quiet)
            print_err("wireGauge: exiting\n");
        return Outcome::Closed;
    }
    case XCB_DESTROY_NOTIFY:
        return Outcome::Closed;
    case XCB_EXPOSE:
        // Exposures come in series; the last one (count 0) repaints everything at once.
        if (reinterpret_cast<const xcb_expose_event_t&>(event).count == 0)
            redraw_wanted = true;
        return Outcome::Running;
    default: // error events and the other structure notifications
        return Outcome::Running;
    }
}

} // namespace

void reload_config(DockSettings& settings, const Arguments& args, const ProcessInputs& inputs) {
    const std::optional<std::string> path = config_path(inputs.home);
    // Only a config still to be written names the detected interface, so the route table is
    // read for no other reload. Should the file vanish in between, its interface line is the
    // plain example instead.
    const std::optional<std::string> detected =
        reload_writes_config(path) ? detect_interface(inputs.proc_root, inputs.sys_root)
                                   : std::nullopt;
    const Settings running {settings.last_loaded.startup_, settings.live};
    Settings reloaded = reload_settings(path, running, args, detected, inputs.proc_root);
    settings.live = std::move(reloaded.live);
    settings.last_loaded.startup_ = std::move(reloaded.startup);
    if (!settings.live.quiet)
        print_err("wireGauge: config reloaded\n");
}

Result<void> run_event_loop(DockState& state) {
    xcb_connection_t* const connection = state.dock.connection.get();
    timespec last_sample = monotonic_now();
    bool first_pass = true;
    while (true) {
        bool redraw_wanted = false;
        // Polling never waits on the socket: the only wait is the sleep between passes.
        while (Event event {xcb_poll_for_event(connection)})
            if (handle_event(state, *event, redraw_wanted) == Outcome::Closed)
                return {};
        if (Result<void> healthy = check_connection(connection); !healthy)
            return healthy;

        bool redraw = first_pass || redraw_wanted;
        if (whole_seconds_between(last_sample, monotonic_now()) >= state.settings.fixed.interval) {
            state.sampler.update();
            last_sample = monotonic_now();
            redraw = true;
        }
        if (redraw) {
            draw_face(state.framebuffer, state.font, state.settings.live, state.sampler);
            if (Result<void> presented = present_frame(state.dock, state.framebuffer); !presented)
                return presented;
        }
        first_pass = false;
        sleep_one_pass();
    }
}
