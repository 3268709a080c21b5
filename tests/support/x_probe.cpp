// Reading windows, properties and pixels back from the X server for tests.
#include "support/x_probe.hpp"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

// Asks the X server for its state over xcb and copies each answer into plain values, so nothing
// returned points into a reply. Calls send a request and block for its reply at once. A refused
// request mostly comes back as an empty result, while a failed connection or InternAtom throws.
// Window search builds on the property and tree queries, and the colormap screenshot builds on the
// raw one: pixel bytes become pixel values, then colours, then a new framebuffer.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
// xcb allocates replies with malloc, so they must go to free, not delete. The calls below pass
// nullptr for the error, which leaves a null reply as the only sign of failure.
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

std::vector<std::uint32_t> Property::values32() const {
    // Division drops a trailing partial value: 10 bytes give 2 values. The format field is not
    // consulted, so this is meaningful only for properties of format 32.
    std::vector<std::uint32_t> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

XConnection connect_or_throw(const std::string& display) {
    // xcb_connect returns a connection object even when it fails, so the error has to be asked for
    // rather than tested as null.
    XConnection connection(xcb_connect(display.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        throw std::runtime_error("cannot connect to " + display);
    return connection;
}

xcb_window_t root_window(xcb_connection_t* connection) {
    // Takes the first screen of the setup, whichever screen the display string named.
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t intern(xcb_connection_t* connection, const std::string& name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    if (!reply)
        throw std::runtime_error("InternAtom " + name + " failed");
    return reply->atom;
}

void sync(xcb_connection_t* connection) {
    // The answer itself is unused. The server handles one connection's requests in order, so a
    // reply to this harmless query shows that the earlier ones are done.
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

std::optional<Property> get_property(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t property) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
        nullptr));
    // A missing property still gets a reply, with type None; one that exists but is empty passes
    // this test and gives zero bytes.
    if (!reply || reply->type == XCB_NONE)
        return std::nullopt;
    const auto* data = static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return Property {reply->type, reply->format, std::vector<std::uint8_t>(data, data + length)};
}

xcb_window_t window_manager_check(xcb_connection_t* connection) {
    const auto check = get_property(connection, root_window(connection),
                                    intern(connection, "_NET_SUPPORTING_WM_CHECK"));
    if (!check || check->values32().empty())
        return XCB_NONE;
    return check->values32()[0];
}

std::optional<Geometry> get_geometry(xcb_connection_t* connection, xcb_window_t window) {
    Reply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!reply)
        return std::nullopt;
    return Geometry {reply->x, reply->y, reply->width, reply->height};
}

std::optional<xcb_window_t> parent_of(xcb_connection_t* connection, xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> reply(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!reply)
        return std::nullopt;
    // For the root window this is XCB_NONE, which differs from nullopt, the answer to a failed
    // query.
    return reply->parent;
}

std::vector<xcb_window_t> children_of(xcb_connection_t* connection, xcb_window_t window) {
    Reply<xcb_query_tree_reply_t> reply(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!reply)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return {children, children + xcb_query_tree_children_length(reply.get())};
}

xcb_window_t find_window_named(xcb_connection_t* connection, const std::string& name) {
    // A depth-first search with an explicit stack. The server lists children from bottom to top
    // and the last one pushed is popped first, so among siblings the topmost is tried first. A
    // window that vanishes during the search yields no name and no children, and the search goes
    // on.
    std::vector<xcb_window_t> pending = {root_window(connection)};
    while (!pending.empty()) {
        const xcb_window_t window = pending.back();
        pending.pop_back();
        const auto wm_name = get_property(connection, window, XCB_ATOM_WM_NAME);
        // The bytes must match in full; the property's type and encoding play no part.
        if (wm_name && std::string(wm_name->bytes.begin(), wm_name->bytes.end()) == name)
            return window;
        for (xcb_window_t child : children_of(connection, window))
            pending.push_back(child);
    }
    return XCB_NONE;
}

Framebuffer screenshot(xcb_connection_t* connection, xcb_window_t window, std::uint16_t width,
                       std::uint16_t height) {
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u),
        nullptr));
    if (!reply)
        return {};
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
    // Demands exactly 4 bytes per pixel: 64x64 must give 16384 bytes, while a 16-bit layout would
    // give 8192 and is turned down. Later code relies on this to step through pixels by fours.
    if (length != std::size_t {width} * height * 4)
        return {};
    // The byte order is the server's, as announced at connection setup, and may differ from this
    // machine's.
    const bool lsb_first = xcb_get_setup(connection)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    return {width, height, lsb_first, {data, data + length}};
}

std::vector<xcb_colormap_t> installed_colormaps(xcb_connection_t* connection) {
    Reply<xcb_list_installed_colormaps_reply_t> reply(xcb_list_installed_colormaps_reply(
        connection, xcb_list_installed_colormaps(connection, root_window(connection)), nullptr));
    if (!reply)
        return {};
    const xcb_colormap_t* maps = xcb_list_installed_colormaps_cmaps(reply.get());
    return {maps, maps + xcb_list_installed_colormaps_cmaps_length(reply.get())};
}

std::vector<xcb_rgb_t> colours_through_colormap(xcb_connection_t* connection, xcb_window_t window,
                                                std::uint16_t width, std::uint16_t height) {
    const Framebuffer raw = screenshot(connection, window, width, height);
    const std::vector<xcb_colormap_t> maps = installed_colormaps(connection);
    if (raw.pixels.empty() || maps.empty())
        return {};
    std::vector<std::uint32_t> values;
    for (std::size_t at = 0; at < raw.pixels.size(); at += 4) {
        std::uint32_t value = 0;
        // Assembles the pixel value in the server's byte order. Bytes 12 34 56 78 (hex) become
        // 0x78563412 when the least significant comes first, and 0x12345678 otherwise.
        for (std::size_t byte = 0; byte < 4; ++byte)
            value |= std::uint32_t {raw.pixels[at + byte]}
                     << (8 * (raw.lsb_first ? byte : 3 - byte));
        values.push_back(value);
    }
    Reply<xcb_query_colors_reply_t> reply(xcb_query_colors_reply(
        connection,
        xcb_query_colors(connection, maps.front(), static_cast<std::uint32_t>(values.size()),
                         values.data()),
        nullptr));
    // A single value outside the colormap makes the server refuse the whole request, so the result
    // is all the pixels or none.
    if (!reply || xcb_query_colors_colors_length(reply.get()) != static_cast<int>(values.size()))
        return {};
    const xcb_rgb_t* colours = xcb_query_colors_colors(reply.get());
    return {colours, colours + values.size()};
}

Framebuffer screenshot_through_colormap(xcb_connection_t* connection, xcb_window_t window,
                                        std::uint16_t width, std::uint16_t height) {
    const std::vector<xcb_rgb_t> colours =
        colours_through_colormap(connection, window, width, height);
    if (colours.empty())
        return {};
    Framebuffer shown = Framebuffer::create(width, height, true);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // Colours run row by row: at width 10, the pixel x = 3, y = 2 is at index 23.
            const xcb_rgb_t& colour = colours[std::size_t {y} * width + x];
            // Both column arguments are x because neighbouring pixels may differ in colour.
            // Shifting by 8 keeps the high byte of a channel: 0xABCD becomes 0xAB.
            fill_row(shown, static_cast<int>(y), static_cast<int>(x), static_cast<int>(x),
                     {static_cast<std::uint8_t>(colour.red >> 8),
                      static_cast<std::uint8_t>(colour.green >> 8),
                      static_cast<std::uint8_t>(colour.blue >> 8)});
        }
    return shown;
}
