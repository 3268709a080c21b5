// libxcb's setup iterators trust every length a server sends, and would read past the setup.
// The X server's connection setup read from its bytes, every length checked against its size.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.hpp"

// What the dock takes from the setup: the chosen screen and how the server stores its pixels.
struct ScreenSetup {
    std::uint32_t root = 0;
    std::uint32_t root_visual = 0;
    std::uint32_t black_pixel = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t root_depth = 0;
    bool lsb_first = true; // the server's image byte order
    // The bits per pixel of the first pixmap format for the root depth; 32 when no format
    // names that depth.
    std::uint8_t bits_per_pixel = 32;
    // The root visual's class (the protocol's numbers: 4 is TrueColor, 5 DirectColor) and which
    // bits of a pixel carry each channel.
    std::uint8_t visual_class = 4;
    std::uint32_t red_mask = 0xff0000;
    std::uint32_t green_mask = 0x00ff00;
    std::uint32_t blue_mask = 0x0000ff;
    // Where a DirectColor visual's pixels find their colours.
    std::uint32_t default_colormap = 0;
};

// The failure of a screen number beyond the server's list.
inline constexpr std::string_view NO_SUCH_SCREEN = "the X server has no such screen";

// Reads a successful connection setup as libxcb hands it over (xcb_get_setup: the 8-byte
// header and the 4 * length bytes after it, in this machine's byte order) and picks the
// screen. Any length that points past the setup's end, the vendor name, the pixmap formats,
// the screens, their depths and visuals alike, a screen that does not list its root visual,
// and a maximum request length below the protocol's minimum are an X11 error saying the setup
// is malformed and why; a screen number beyond the list is NO_SUCH_SCREEN.
Result<ScreenSetup> read_setup(std::string_view bytes, unsigned screen_number);
