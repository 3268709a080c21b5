// Driving the built dock from whole-program X tests.
#include "support/dock_under_test.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "support/process_files.hpp"
#include "support/spawned_program.hpp"
#include "support/x_probe.hpp"

// Prepares runs of the dock, finds its window, and reaches it the way a user or a window manager
// would. The two overloads of dock_program only describe a run, the one taking a server passing
// its display string on, and the caller starts it. Clicks go through a separate xdotool process,
// while close requests go over the test's own xcb connection. Child processes are read from /proc,
// so that needs no help from the dock.
ProgramRun dock_program(const std::string& display, const TempDir& home,
                        const std::vector<std::string>& args) {
    ProgramRun run;
    run.args = {"--interface", "lo", "--font", test_font_path()};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.env = {{"DISPLAY", display}, {"HOME", home.path.string()}};
    return run;
}

ProgramRun dock_program(const XServer& server, const TempDir& home,
                        const std::vector<std::string>& args) {
    return dock_program(server.display(), home, args);
}

xcb_window_t wait_for_dock_window(xcb_connection_t* connection) {
    xcb_window_t window = XCB_NONE;
    // Each probe stores its answer in window, so the result of eventually can be dropped: after a
    // timeout window still holds XCB_NONE from the last failed probe.
    eventually([&] {
        window = find_window_named(connection, "wireGauge");
        return window != XCB_NONE;
    });
    return window;
}

void click(const XServer& server, xcb_window_t window, int x, int y, int button, int repeat) {
    ProgramRun run;
    run.program = find_in_path("xdotool");
    if (run.program.empty())
        throw std::runtime_error("xdotool not found (install xdotool)");
    // xdotool runs chained commands from left to right, so the pointer is in place before the
    // first click; the delay is in milliseconds between repeats.
    run.args = {"mousemove",
                "--window",
                std::to_string(window),
                std::to_string(x),
                std::to_string(y),
                "click",
                "--repeat",
                std::to_string(repeat),
                "--delay",
                "1",
                std::to_string(button)};
    run.env = {{"DISPLAY", server.display()}};
    // xdotool has exited by the time its status is read, but the dock may not have handled the
    // click yet, so a test has to wait for the effect.
    const ProgramResult result = run_program(run);
    if (result.status != 0)
        throw std::runtime_error("xdotool failed: " + result.err);
}

void send_protocol_message(xcb_connection_t* connection, xcb_window_t window,
                           xcb_atom_t first_value) {
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    // Format 32 makes the payload five 32-bit words, which is why data32 is filled; the braces
    // above zero the words not set here.
    message.format = 32;
    message.window = window;
    message.type = intern(connection, "WM_PROTOCOLS");
    message.data.data32[0] = first_value;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // An empty event mask delivers the event to the client that created the window.
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // xcb queues requests in its own buffer, so without the flush the event could stay there while
    // the test waits for the dock.
    xcb_flush(connection);
}

std::vector<pid_t> children_of_process(pid_t pid) {
    std::vector<pid_t> children;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ignored;
    // The kernel lists children per thread, under the thread that started them, so every task is
    // read. A process that is already gone gives an empty range through the error code, not an
    // exception.
    for (const auto& task : std::filesystem::directory_iterator(tasks, ignored)) {
        std::istringstream list(read_process_file(task.path() / "children").value_or(""));
        for (pid_t child; list >> child;)
            children.push_back(child);
    }
    return children;
}
