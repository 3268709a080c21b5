// The X connection and the dock's two windows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

#include "base/result.hpp"
#include "x11dock/connection.hpp"
#include "x11dock/pixel_packing.hpp"

struct DockWindow {
    XcbConnection connection;
    std::uint8_t depth = 0;
    bool lsb_first = true;
    xcb_window_t window = 0;
    xcb_window_t click_window = 0;
    xcb_gcontext_t gc = 0;
    xcb_atom_t wm_delete_window = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // How each frame is repacked for a root visual whose masks are not the framebuffer's or
    // whose pixels index the colormap (DirectColor), and the bytes it is repacked into; no
    // packing where the framebuffer's bytes serve unchanged.
    std::optional<PixelPacking> packing;
    std::vector<std::uint8_t> packed;
};

// The protocol's numbers for the two classes of visual whose pixels keep the channels apart.
inline constexpr std::uint8_t TRUE_COLOR = 4;
inline constexpr std::uint8_t DIRECT_COLOR = 5;

// The screens whose pixels the dock draws, and the screenshot tool reads: 32 bits a pixel and
// a TrueColor or DirectColor root visual. A refusal names the pixel format, or the visual's
// class, with the depth.
Result<void> check_pixel_format(const ScreenSetup& screen);

// Connects to the display the environment names, checks for 32-bit pixels and a TrueColor or
// DirectColor root visual (for DirectColor, takes a cell of the default colormap for each
// channel value), creates and maps the dock window with its click window and window-manager
// properties.
Result<DockWindow> open_dock_window(std::uint16_t size, const ProcessInputs& inputs);
