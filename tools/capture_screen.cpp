// Saves what an X screen shows, or a rectangle of it, as a PNG file: the screenshots of the
// dock in a window manager's slit, without any image program installed.
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "base/error.hpp"
#include "base/result.hpp"
#include "base/text_rules.hpp"
#include "render/framebuffer.hpp"
#include "x11dock/connection.hpp"
#include "x11dock/dock_window.hpp"
#include "x11dock/pixel_packing.hpp"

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

// QueryColors asks about this many pixels at most, so that a request stays within the
// protocol's smallest maximum request length (4096 bytes) without BIG-REQUESTS.
constexpr std::size_t PIXELS_PER_QUERY = 1000;

// For each channel, the 8-bit colour each of its values shows: on TrueColor the value itself,
// rounded from the channel's width to 8 bits; on DirectColor the colour of that value's cell
// in the channel's part of the colormap.
struct ChannelColours {
    std::vector<std::uint8_t> red;
    std::vector<std::uint8_t> green;
    std::vector<std::uint8_t> blue;
};

ChannelColours true_colour_channels(const ColorMasks& masks) {
    const auto table = [](std::uint32_t mask) {
        std::vector<std::uint8_t> colours(channel_max(mask) + 1);
        for (std::size_t value = 0; value < colours.size(); ++value)
            colours[value] = unscale_channel(value, mask);
        return colours;
    };
    return {table(masks.red), table(masks.green), table(masks.blue)};
}

// The colormap the screen shows: the first one installed, as ListInstalledColormaps on the
// root names them; the default colormap when none is named.
xcb_colormap_t shown_colormap(xcb_connection_t* connection, const ScreenSetup& screen) {
    const XcbOwned<xcb_list_installed_colormaps_reply_t> reply(xcb_list_installed_colormaps_reply(
        connection, xcb_list_installed_colormaps(connection, screen.root), nullptr));
    if (reply && xcb_list_installed_colormaps_cmaps_length(reply.get()) > 0)
        return xcb_list_installed_colormaps_cmaps(reply.get())[0];
    return screen.default_colormap;
}

// A DirectColor pixel's channels index the colormap, each its own part of it. The pixel whose
// channels all hold the value v shows, through QueryColors, the cell of v in each part; the
// server answers in 16 bits a channel.
std::optional<ChannelColours> direct_colour_channels(xcb_connection_t* connection,
                                                     const ScreenSetup& screen,
                                                     const ColorMasks& masks, std::string& error) {
    const std::uint64_t values =
        std::max({channel_max(masks.red), channel_max(masks.green), channel_max(masks.blue)}) + 1;
    std::vector<std::uint32_t> pixels;
    for (std::uint64_t v = 0; v < values; ++v)
        pixels.push_back(place_channel(v, masks.red) | place_channel(v, masks.green) |
                         place_channel(v, masks.blue));
    const xcb_colormap_t colormap = shown_colormap(connection, screen);
    std::vector<xcb_query_colors_cookie_t> requests;
    for (std::size_t first = 0; first < pixels.size(); first += PIXELS_PER_QUERY)
        requests.push_back(xcb_query_colors(
            connection, colormap,
            static_cast<std::uint32_t>(std::min(PIXELS_PER_QUERY, pixels.size() - first)),
            pixels.data() + first));
    std::vector<xcb_rgb_t> cells;
    for (const xcb_query_colors_cookie_t request : requests) {
        const XcbOwned<xcb_query_colors_reply_t> reply(
            xcb_query_colors_reply(connection, request, nullptr));
        if (!reply) {
            error = "the X server refused to tell the colours of the DirectColor colormap";
            return std::nullopt;
        }
        const xcb_rgb_t* colours = xcb_query_colors_colors(reply.get());
        cells.insert(cells.end(), colours, colours + xcb_query_colors_colors_length(reply.get()));
    }
    if (cells.size() != pixels.size()) {
        error = "the X server told the colours of only part of the DirectColor colormap";
        return std::nullopt;
    }
    ChannelColours colours;
    // level is the member of xcb_rgb_t that holds the channel.
    const auto fill = [&](std::vector<std::uint8_t>& table, std::uint32_t mask, auto level) {
        table.resize(channel_max(mask) + 1);
        for (std::size_t v = 0; v < table.size(); ++v)
            table[v] = unscale_channel(cells[v].*level, 0xffff);
    };
    fill(colours.red, masks.red, &xcb_rgb_t::red);
    fill(colours.green, masks.green, &xcb_rgb_t::green);
    fill(colours.blue, masks.blue, &xcb_rgb_t::blue);
    return colours;
}

// The rectangle as the screen shows it, each 32-bit pixel the server holds turned into its
// colour through the root visual's masks (and on DirectColor through the colormap).
std::optional<Framebuffer> get_image(xcb_connection_t* connection, const ScreenSetup& screen,
                                     const Rectangle& area, std::string& error) {
    const ColorMasks masks {screen.red_mask, screen.green_mask, screen.blue_mask};
    std::optional<ChannelColours> colours =
        screen.visual_class == DIRECT_COLOR
            ? direct_colour_channels(connection, screen, masks, error)
            : true_colour_channels(masks);
    if (!colours)
        return std::nullopt;
    xcb_generic_error_t* failure = nullptr;
    const XcbOwned<xcb_get_image_reply_t> reply(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root,
                                          area.x, area.y, area.width, area.height, 0xffffffffu),
                            &failure));
    const XcbOwned<xcb_generic_error_t> owned_failure(failure);
    if (!reply) {
        error = "the X server refused to give the image (is the rectangle inside the screen?)";
        return std::nullopt;
    }
    Framebuffer image = Framebuffer::create(area.width, area.height, true);
    const std::size_t length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
    if (length != image.pixels.size()) {
        error = "the image is not 32 bits per pixel";
        return std::nullopt;
    }
    const std::uint8_t* in = xcb_get_image_data(reply.get());
    for (std::size_t at = 0; at < length; at += 4) {
        std::uint32_t pixel = 0;
        for (std::size_t byte = 0; byte < 4; ++byte)
            pixel |= std::uint32_t {in[at + byte]} << (screen.lsb_first ? 8 * byte : 24 - 8 * byte);
        // The framebuffer's own LSBFirst layout: blue, green, red, padding.
        image.pixels[at] = colours->blue[take_channel(pixel, masks.blue)];
        image.pixels[at + 1] = colours->green[take_channel(pixel, masks.green)];
        image.pixels[at + 2] = colours->red[take_channel(pixel, masks.red)];
    }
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
    // A reader that goes away from a FIFO or pipe makes the write fail with EPIPE, which is
    // then reported, rather than a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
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
    if (Result<void> format = check_pixel_format(screen); !format)
        return fail(error_text(format.error()));
    if (!area)
        area = Rectangle {0, 0, screen.width, screen.height};
    std::string error;
    const std::optional<Framebuffer> image =
        get_image(display.connection.get(), screen, *area, error);
    if (!image)
        return fail(error);
    if (Result<void> written = write_png_file(argv[1], *image); !written)
        return fail("cannot write " + quoted(argv[1]) + ": " + error_text(written.error()));
    return 0;
} catch (const std::exception& failure) {
    return fail(failure.what());
}
