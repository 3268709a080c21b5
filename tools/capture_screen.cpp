// Saves what an X screen shows, or a rectangle of it, as a PNG file: the screenshots of the
// dock in a window manager's slit, without any image program installed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "base/text_rules.hpp"
#include "render/framebuffer.hpp"
#include "x11dock/connection.hpp"

#include "png_writer.hpp"

namespace {

constexpr const char* USAGE =
    "usage: capture_screen OUTPUT.png [X Y WIDTH HEIGHT]\n"
    "Saves the screen of $DISPLAY, or the given rectangle of it, as an RGB PNG.\n";

struct Rectangle {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

std::optional<std::uint16_t> parse_coordinate(const char* text) {
    const std::optional<std::uint64_t> value = parse_unsigned(text);
    if (!value || *value > 32767)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

std::optional<Rectangle> parse_rectangle(char** args) {
    std::uint16_t values[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::uint16_t> value = parse_coordinate(args[i]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    if (values[2] == 0 || values[3] == 0)
        return std::nullopt;
    return Rectangle {static_cast<std::int16_t>(values[0]), static_cast<std::int16_t>(values[1]),
                      values[2], values[3]};
}

// The rectangle's pixels as the server holds them. Only the 32-bit layouts of depth 24 and 32
// are read, the ones the dock itself draws in.
std::optional<Framebuffer> get_image(xcb_connection_t* connection, xcb_window_t root,
                                     bool lsb_first, const Rectangle& area, std::string& error) {
    xcb_generic_error_t* failure = nullptr;
    const XcbOwned<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, area.x,
                                          area.y, area.width, area.height, 0xffffffffu),
                            &failure));
    const XcbOwned<xcb_generic_error_t> owned_failure(failure);
    if (!reply) {
        error = "the X server refused to give the image (is the rectangle inside the screen?)";
        return std::nullopt;
    }
    Framebuffer image = Framebuffer::create(area.width, area.height, lsb_first);
    const std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
    if (length != image.pixels.size()) {
        error = "the image is not 32 bits per pixel";
        return std::nullopt;
    }
    std::memcpy(image.pixels.data(), xcb_get_image_data(reply.get()), length);
    return image;
}

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

int fail(const std::string& message) {
    std::cerr << "capture_screen: " << message << "\n";
    return 1;
}

} // namespace

// Memory running out is a failure like the others, reported in one line.
int main(int argc, char** argv) try {
    if (argc != 2 && argc != 6) {
        std::cerr << USAGE;
        return 2;
    }
    std::optional<Rectangle> area;
    if (argc == 6) {
        area = parse_rectangle(argv + 2);
        if (!area) {
            std::cerr << USAGE;
            return 2;
        }
    }
    const Result<DisplayConnection> connected = connect_display({.display = variable("DISPLAY")});
    if (!connected)
        return fail(error_text(connected.error()));
    const DisplayConnection& display = connected.value();
    const ScreenSetup& screen = display.screen;
    if (screen.bits_per_pixel != 32)
        return fail("the screen is not 32 bits per pixel");
    if (!area)
        area = Rectangle {0, 0, screen.width, screen.height};
    std::string error;
    const std::optional<Framebuffer> image =
        get_image(display.connection.get(), screen.root, screen.lsb_first, *area, error);
    if (!image)
        return fail(error);
    if (!write_png_file(argv[1], *image))
        return fail(std::string("cannot write ") + argv[1]);
    return 0;
} catch (const std::exception& failure) {
    return fail(failure.what());
}
