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

// Connects to the display and reads the screen the display name gives from the server's setup.
// The cookie is the one the authority file holds for the address reached, an
// XDM-AUTHORIZATION-1 entry before a MIT-MAGIC-COOKIE-1 one: libxcb asks libXau for it once
// connected (XAUTHORITY's file, else .Xauthority in HOME; libXau reads both from the
// environment), for every display. A failure says which display and why; a refusal carries
// the server's own reason and names the authority file.
Result<DisplayConnection> connect_display(const ProcessInputs& inputs);

// Ok while the connection is healthy; otherwise its failure in words, as an X11 error.
Result<void> check_connection(xcb_connection_t* connection);
