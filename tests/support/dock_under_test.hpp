// The built dock running against a test X server with a temporary HOME, and the ways a test
// drives it: its window, mouse clicks, close requests, its child processes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include <xcb/xcb.h>

#include "support/expected_config.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_font.hpp"
#include "support/x_server.hpp"

// The binary on the server's display with the given HOME: the loopback interface (it always
// has counters) and the test font, then the test's own arguments.
ProgramRun dock_program(const XServer& server, const TempDir& home,
                        const std::vector<std::string>& args = {});
// The same on any display, a stand-in server's included.
ProgramRun dock_program(const std::string& display, const TempDir& home,
                        const std::vector<std::string>& args = {});

// The dock's window (WM_NAME "wireGauge") once it exists; XCB_NONE after the timeout.
xcb_window_t wait_for_dock_window(xcb_connection_t* connection);

// Moves the pointer to (x, y) of the window and clicks the button, through XTEST (xdotool).
void click(const XServer& server, xcb_window_t window, int x, int y, int button, int repeat = 1);

// What a window manager sends to close a window: a WM_PROTOCOLS client message whose first
// data value is the given atom.
void send_protocol_message(xcb_connection_t* connection, xcb_window_t window,
                           xcb_atom_t first_value);

// The process's children still in the process table, running or not yet reaped.
std::vector<pid_t> children_of_process(pid_t pid);
