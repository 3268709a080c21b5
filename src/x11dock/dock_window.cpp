// Connecting to the X server and setting up the dock window, its click window and its hints.
#include "x11dock/dock_window.hpp"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Pixels must travel as 32-bit words: the framebuffer is sent to the server unchanged, or
// repacked word by word for other colour masks.
constexpr std::uint8_t REQUIRED_BITS_PER_PIXEL = 32;
constexpr std::uint16_t CLICK_MARGIN = 4;

constexpr std::string_view WM_CLASS_DATA {"wiregauge\0wireGauge\0", 20};
constexpr std::string_view WM_NAME_DATA = "wireGauge";

// ICCCM WM_HINTS: InputHint | StateHint | WindowGroupHint; the state asks to start withdrawn,
// which is what tells a dock or slit to swallow the window.
constexpr std::uint32_t WM_HINTS_FLAGS = 0x43;
constexpr std::uint32_t WITHDRAWN_STATE = 0;
// ICCCM WM_SIZE_HINTS: PMinSize | PMaxSize.
constexpr std::uint32_t SIZE_HINTS_FLAGS = 0x30;

// The protocol's names for the classes of visual.
std::string visual_class_name(std::uint8_t visual_class) {
    static constexpr std::array<std::string_view, 6> NAMES = {
        "StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor", "DirectColor"};
    if (visual_class < NAMES.size())
        return std::string(NAMES[visual_class]);
    return "class " + std::to_string(visual_class);
}

// A fresh XID. libxcb answers -1 when the connection is broken or its ids are used up.
Result<std::uint32_t> allocate_id(xcb_connection_t* connection) {
    const std::uint32_t id = xcb_generate_id(connection);
    if (id != static_cast<std::uint32_t>(-1))
        return id;
    if (Result<void> healthy = check_connection(connection); !healthy)
        return healthy.error();
    return Error::x11("the X server has no resource ids left for this connection");
}

// One InternAtom exchange: the request, then its reply before anything else is sent.
Result<xcb_atom_t> intern_atom(xcb_connection_t* connection, std::string_view name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    xcb_generic_error_t* error = nullptr;
    XcbOwned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, &error));
    XcbOwned<xcb_generic_error_t> owned_error(error);
    if (owned_error)
        return Error::x11("the X server refused to intern the atom " + std::string(name) +
                          " (X error code " + std::to_string(owned_error->error_code) + ")");
    if (!reply) {
        if (Result<void> broken = check_connection(connection); !broken)
            return broken.error();
        return Error::x11("no reply to InternAtom " + std::string(name));
    }
    return reply->atom;
}

// On a DirectColor screen a pixel's channels are indices into the channel's part of the
// colormap, which holds whatever its cells were given. The dock asks the screen's default
// colormap for a shared read-only cell of every channel value (all 256 requests sent before
// the first reply is read) and packs each frame through those cells. The default colormap,
// unlike a colormap of the window's own, is the one the server shows whether or not the window
// manager ever installs colormaps for the dock, which a slit never focuses. A full colormap
// leaves some values without a cell; they take the nearest value's. Each channel asks for the
// value its width gives on a TrueColor screen (colormap_level), so that a 10-bit DirectColor
// screen shows what a 10-bit TrueColor one does.
Result<PixelPacking> direct_color_packing(xcb_connection_t* connection, const ScreenSetup& screen,
                                          const ColorMasks& masks) {
    std::array<xcb_alloc_color_cookie_t, 256> requests {};
    for (std::size_t value = 0; value < requests.size(); ++value) {
        const auto v = static_cast<std::uint8_t>(value);
        requests[value] =
            xcb_alloc_color(connection, screen.default_colormap, colormap_level(v, masks.red),
                            colormap_level(v, masks.green), colormap_level(v, masks.blue));
    }
    std::array<std::optional<std::uint32_t>, 256> cells;
    for (std::size_t value = 0; value < requests.size(); ++value) {
        xcb_generic_error_t* error = nullptr;
        const XcbOwned<xcb_alloc_color_reply_t> reply(
            xcb_alloc_color_reply(connection, requests[value], &error));
        const XcbOwned<xcb_generic_error_t> owned_error(error); // BadAlloc: the colormap is full
        if (reply)
            cells[value] = reply->pixel;
    }
    if (Result<void> healthy = check_connection(connection); !healthy)
        return healthy.error();
    std::optional<PixelPacking> packing = colormap_packing(masks, cells);
    if (!packing)
        return Error::own("No colour cell is left in the colormap of the DirectColor screen.");
    return *packing;
}

template <std::size_t N>
void set_property32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                    xcb_atom_t type, const std::array<std::uint32_t, N>& values) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                        static_cast<std::uint32_t>(N), values.data());
}

void set_property8(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                   std::string_view bytes) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.data());
}

// The dock window, its graphics context, and the input-only click window inside it, which
// is mapped at once so that it shows together with the dock.
Result<void> create_windows(DockWindow& dock, const ScreenSetup& screen) {
    xcb_connection_t* const connection = dock.connection.get();
    const std::uint16_t size = dock.width;
    const Result<std::uint32_t> window_id = allocate_id(connection);
    if (!window_id)
        return window_id.error();
    dock.window = window_id.value();
    const Result<std::uint32_t> gc_id = allocate_id(connection);
    if (!gc_id)
        return gc_id.error();
    dock.gc = gc_id.value();
    const std::array<std::uint32_t, 2> window_values = {
        screen.black_pixel, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, dock.depth, dock.window, screen.root, 0, 0, size, size, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, window_values.data());
    xcb_create_gc(connection, dock.gc, dock.window, 0, nullptr);

    const Result<std::uint32_t> click_id = allocate_id(connection);
    if (!click_id)
        return click_id.error();
    dock.click_window = click_id.value();
    const std::uint32_t click_events = XCB_EVENT_MASK_BUTTON_PRESS;
    const std::uint16_t click_size = size - 2 * CLICK_MARGIN;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, dock.click_window, dock.window,
                      CLICK_MARGIN, CLICK_MARGIN, click_size, click_size, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &click_events);
    xcb_map_window(connection, dock.click_window);
    return {};
}

// What the window manager reads to take the window into its dock or slit, and the
// WM_DELETE_WINDOW protocol through which it closes the dock.
Result<void> set_window_manager_properties(DockWindow& dock) {
    xcb_connection_t* const connection = dock.connection.get();
    const std::uint16_t size = dock.width;
    set_property8(connection, dock.window, XCB_ATOM_WM_CLASS, WM_CLASS_DATA);
    set_property8(connection, dock.window, XCB_ATOM_WM_NAME, WM_NAME_DATA);
    set_property32(connection, dock.window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                   std::array<std::uint32_t, 9> {WM_HINTS_FLAGS, 1, WITHDRAWN_STATE, 0, 0, 0, 0, 0,
                                                 dock.window});

    const Result<xcb_atom_t> size_hints = intern_atom(connection, "WM_SIZE_HINTS");
    if (!size_hints)
        return size_hints.error();
    set_property32(
        connection, dock.window, XCB_ATOM_WM_NORMAL_HINTS, size_hints.value(),
        std::array<std::uint32_t, 18> {SIZE_HINTS_FLAGS, 0, 0, 0, 0, size, size, size, size});

    const Result<xcb_atom_t> protocols = intern_atom(connection, "WM_PROTOCOLS");
    if (!protocols)
        return protocols.error();
    const Result<xcb_atom_t> delete_window = intern_atom(connection, "WM_DELETE_WINDOW");
    if (!delete_window)
        return delete_window.error();
    dock.wm_delete_window = delete_window.value();
    set_property32(connection, dock.window, protocols.value(), XCB_ATOM_ATOM,
                   std::array<std::uint32_t, 1> {dock.wm_delete_window});
    return {};
}

} // namespace

Result<void> check_pixel_format(const ScreenSetup& screen) {
    // The pixel format comes first: it is what users are told the dock needs, and an 8-bit
    // screen, PseudoColor as it usually is, fails it before its class comes into question. A
    // depth missing from the server's list of pixmap formats counts as 32 bits per pixel.
    const std::string depth = std::to_string(screen.root_depth);
    if (screen.bits_per_pixel != REQUIRED_BITS_PER_PIXEL)
        return Error::own("Unsupported pixel format: " + std::to_string(screen.bits_per_pixel) +
                          "bpp at depth " + depth + ". Expected 32bpp.");
    // Only visuals whose pixels keep the channels apart are taken: TrueColor pixels carry each
    // channel's value, DirectColor pixels an index into each channel's part of the colormap.
    // In the other classes the whole pixel indexes one colormap, or the colours are fixed.
    if (screen.visual_class != TRUE_COLOR && screen.visual_class != DIRECT_COLOR)
        return Error::own("Unsupported visual class: " + visual_class_name(screen.visual_class) +
                          " at depth " + depth + ". Expected TrueColor or DirectColor.");
    return {};
}

Result<DockWindow> open_dock_window(std::uint16_t size, const ProcessInputs& inputs) {
    Result<DisplayConnection> connected = connect_display(inputs);
    if (!connected)
        return connected.error();
    DockWindow dock;
    const ScreenSetup screen = connected.value().screen;
    dock.connection = std::move(connected.value().connection);
    xcb_connection_t* const connection = dock.connection.get();
    dock.depth = screen.root_depth;
    dock.lsb_first = screen.lsb_first;
    dock.width = size;
    dock.height = size;

    if (Result<void> format = check_pixel_format(screen); !format)
        return format.error();
    const ColorMasks masks {screen.red_mask, screen.green_mask, screen.blue_mask};
    if (screen.visual_class == DIRECT_COLOR) {
        Result<PixelPacking> packing = direct_color_packing(connection, screen, masks);
        if (!packing)
            return packing.error();
        dock.packing = packing.value();
    } else if (masks != FRAMEBUFFER_MASKS) {
        dock.packing = pixel_packing(masks);
    }

    if (Result<void> created = create_windows(dock, screen); !created)
        return created.error();
    if (Result<void> properties = set_window_manager_properties(dock); !properties)
        return properties.error();

    xcb_map_window(connection, dock.window);
    xcb_flush(connection);
    if (Result<void> healthy = check_connection(connection); !healthy)
        return healthy.error();
    return dock;
}
