// The connection to the X server: opening it from a display name, and its failures in words.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "base/process_inputs.hpp"
#include "base/result.hpp"
#include "x11dock/setup_reader.hpp"

struct XcbConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbConnectionDeleter>;

// Replies, errors and events come from libxcb as malloc'd blocks that the caller frees.
struct XcbFree {
    void operator()(void* block) const { std::free(block); }
};
template <class T> using XcbOwned = std::unique_ptr<T, XcbFree>;

struct DisplayConnection {
    XcbConnection connection;
    ScreenSetup screen; // the screen the display name chose, from a setup checked whole
};

// Connects to the display, presenting the MIT-MAGIC-COOKIE-1 that the authority file holds for
// it (none when there is no file, or it is missing, unreadable, not a regular file or without
// a matching entry), and reads the screen the display name gives from the server's setup. A
// failure says which display and why, with the server's own reason when it refused us, and
// why no cookie was sent when none was.
Result<DisplayConnection> connect_display(const ProcessInputs& inputs);

// Ok while the connection is healthy; otherwise its failure in words, as an X11 error.
Result<void> check_connection(xcb_connection_t* connection);
