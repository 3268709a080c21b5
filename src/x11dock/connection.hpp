// The connection to the X server: opening it from a display name, and its failures in words.
#pragma once

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

#include "base/result.hpp"

struct XcbConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbConnectionDeleter>;

// Replies, errors and events come from libxcb as malloc'd blocks that the caller frees.
struct XcbFree {
    void operator()(void* block) const { std::free(block); }
};
template <class T> using XcbOwned = std::unique_ptr<T, XcbFree>;

// Connects to the named display and gives the screen number it names. A failure says which
// display and why, with the server's own reason when it refused us.
Result<XcbConnection> connect_display(const char* display, int& screen_number);

// Ok while the connection is healthy; otherwise its failure in words, as an X11 error.
Result<void> check_connection(xcb_connection_t* connection);
