// Sending the finished face to the dock window as one image.
#include "x11dock/present.hpp"

#include <cstdint>
#include <optional>
#include <vector>

Result<void> present_frame(DockWindow& dock, const Framebuffer& framebuffer) {
    xcb_connection_t* const connection = dock.connection.get();
    // The framebuffer holds 32-bit pixels in the server's byte order, and 4-byte pixels always
    // meet the scanline pad. With the usual masks of depth 24 and 32 its bytes go out
    // unchanged on a TrueColor screen; other masks (depth 30's 10 bits a channel) and
    // DirectColor's colormap indices get the whole frame repacked here, once, rather than in
    // the framebuffer's pixel writes: the glyph path and the depth-24 redraw stay as they are,
    // and every reader of the framebuffer (the golden faces, the screenshots) keeps one layout.
    const std::vector<std::uint8_t>* pixels = &framebuffer.pixels;
    if (dock.packing) {
        pack_pixels(*dock.packing, framebuffer, dock.packed);
        pixels = &dock.packed;
    }
    // No reply and no error check: a protocol error arrives later as an event, which the loop
    // ignores.
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, dock.window, dock.gc, dock.width,
                  dock.height, 0, 0, 0, dock.depth, static_cast<std::uint32_t>(pixels->size()),
                  pixels->data());
    xcb_flush(connection);
    return check_connection(connection);
}
