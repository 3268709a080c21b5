// Sending the finished face to the dock window as one image.
#include "x11dock/present.hpp"

#include <cstdint>
#include <vector>

Result<void> present_frame(DockWindow& dock, const Framebuffer& framebuffer) {
    xcb_connection_t* const connection = dock.connection.get();
    // The framebuffer already holds 32-bit pixels in the server's byte order, and 4-byte pixels
    // always meet the scanline pad, so the bytes go out unchanged. No reply and no error check:
    // a protocol error arrives later as an event, which the loop ignores.
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, dock.window, dock.gc, dock.width,
                  dock.height, 0, 0, 0, dock.depth,
                  static_cast<std::uint32_t>(framebuffer.pixels.size()), framebuffer.pixels.data());
    xcb_flush(connection);
    return check_connection(connection);
}
