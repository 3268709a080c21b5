// Reading back what the X server holds: properties, geometry, the window tree, screenshots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "render/framebuffer.hpp"
#include "x11dock/dock_window.hpp"

using XConnection = XcbConnection;

XConnection connect_or_throw(const std::string& display);

xcb_window_t root_window(xcb_connection_t* connection);
xcb_atom_t intern(xcb_connection_t* connection, const std::string& name);

// A round trip: once it returns, the server has handled every request sent before it.
void sync(xcb_connection_t* connection);

struct Property {
    xcb_atom_t type = XCB_NONE;
    std::uint8_t format = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> values32() const;
};
std::optional<Property> get_property(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t property);

// The window the running window manager announces on the root window, or XCB_NONE.
xcb_window_t window_manager_check(xcb_connection_t* connection);

struct Geometry {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool operator==(const Geometry&) const = default;
};
std::optional<Geometry> get_geometry(xcb_connection_t* connection, xcb_window_t window);

std::optional<xcb_window_t> parent_of(xcb_connection_t* connection, xcb_window_t window);
std::vector<xcb_window_t> children_of(xcb_connection_t* connection, xcb_window_t window);

// A top-level window (or one reparented under a window manager's frame) whose WM_NAME is the
// given text, searched from the root down; XCB_NONE when there is none.
xcb_window_t find_window_named(xcb_connection_t* connection, const std::string& name);

// The window's pixels as the server shows them, in its byte order; an empty image when the
// server refuses or does not hold them in 32 bits per pixel (depth 24 and 32 do).
Framebuffer screenshot(xcb_connection_t* connection, xcb_window_t window, std::uint16_t width,
                       std::uint16_t height);

// The colormaps installed on the screen, as ListInstalledColormaps on the root names them.
std::vector<xcb_colormap_t> installed_colormaps(xcb_connection_t* connection);

// The window's pixels as the screen shows them to the eye, row by row: each pixel value that
// GetImage gives looked up with QueryColors in the first installed colormap, 16 bits a
// channel. Nothing when the server refuses or does not hold the window in 32 bits per pixel.
std::vector<xcb_rgb_t> colours_through_colormap(xcb_connection_t* connection, xcb_window_t window,
                                                std::uint16_t width, std::uint16_t height);

// The same colours 8 bits a channel (the high byte of each 16-bit value), in the framebuffer's
// layout; an empty image where there are none.
Framebuffer screenshot_through_colormap(xcb_connection_t* connection, xcb_window_t window,
                                        std::uint16_t width, std::uint16_t height);
