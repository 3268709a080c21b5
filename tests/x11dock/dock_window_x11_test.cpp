// The dock window as the X server sees it: geometry, event selection, window-manager
// properties, the pixel-format test and connection failures.
#include "x11dock/dock_window.hpp"

#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/free_display.hpp"
#include "support/shared_x_server.hpp"
#include "support/x_probe.hpp"
#include "support/x_server.hpp"

namespace {

// Checks what opening the dock leaves on a real X server. The tests run at each window size open
// the dock as one client and read its windows and properties back through a second connection, the
// probe, so they see what the server stored. Event masks are the exception and are asked for on
// the dock's own connection. The tests after them take no size and start servers of their own, for
// display names that must fail and for screens whose pixels the dock refuses.
class DockWindowTest
    : public SharedXServerTest<DockWindowTest, ::testing::TestWithParam<std::uint16_t>> {};

// Copies by the property's length, so NUL bytes inside the value survive into the string and can
// be compared.
std::string text_of(const Property& property) {
    return {property.bytes.begin(), property.bytes.end()};
}

// The event mask is the one selected by the client that asks, not the union over all clients.
struct Attributes {
    std::uint32_t event_mask;
    std::uint16_t window_class;
    std::uint8_t map_state;
};

// A missing reply fails the test without stopping it and gives all zeros, since a function that
// returns a value cannot use ASSERT. The reply is allocated by libxcb and must be freed here,
// after its fields are copied.
Attributes attributes_of(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    EXPECT_NE(reply, nullptr);
    if (reply == nullptr)
        return {};
    const Attributes attributes {reply->your_event_mask, reply->_class, reply->map_state};
    free(reply);
    return attributes;
}

TEST_P(DockWindowTest, ShowsTheWindowsWithTheirHintsAtEachSize) {
    const std::uint16_t size = GetParam();
    Result<DockWindow> opened = open_dock_window(size, {.display = server->display()});
    ASSERT_TRUE(opened.ok()) << describe_fatal(opened.error());
    DockWindow& dock = opened.value();
    EXPECT_EQ(dock.depth, 24);
    EXPECT_TRUE(dock.lsb_first);
    EXPECT_EQ(dock.width, size);
    EXPECT_EQ(dock.height, size);

    xcb_connection_t* x = probe.get();
    EXPECT_EQ(parent_of(x, dock.window), root_window(x));
    EXPECT_EQ(get_geometry(x, dock.window), (Geometry {0, 0, size, size}));
    EXPECT_EQ(parent_of(x, dock.click_window), dock.window);
    // The click window keeps a margin of 4 pixels on every side, so a 64 pixel dock has a 56 pixel
    // click window at 4,4.
    const std::uint16_t inner = size - 8;
    EXPECT_EQ(get_geometry(x, dock.click_window), (Geometry {4, 4, inner, inner}));

    // The masks are per client: ask through the dock's own connection.
    const Attributes window = attributes_of(dock.connection.get(), dock.window);
    // StructureNotify (0x20000) and Exposure (0x8000).
    EXPECT_EQ(window.event_mask, 0x28000u);
    EXPECT_EQ(window.window_class, XCB_WINDOW_CLASS_INPUT_OUTPUT);
    // Viewable, unlike merely mapped, also needs every ancestor to be mapped, so for the click
    // window this covers its parent too.
    EXPECT_EQ(window.map_state, XCB_MAP_STATE_VIEWABLE);
    const Attributes click = attributes_of(dock.connection.get(), dock.click_window);
    // ButtonPress alone. The window is InputOnly, so it takes clicks but can never be drawn on or
    // cover the picture below it.
    EXPECT_EQ(click.event_mask, 0x4u);
    EXPECT_EQ(click.window_class, XCB_WINDOW_CLASS_INPUT_ONLY);
    EXPECT_EQ(click.map_state, XCB_MAP_STATE_VIEWABLE);

    const auto wm_class = get_property(x, dock.window, XCB_ATOM_WM_CLASS);
    ASSERT_TRUE(wm_class);
    EXPECT_EQ(wm_class->type, XCB_ATOM_STRING);
    EXPECT_EQ(wm_class->format, 8);
    // Instance and class, each ended by its own NUL: 9 + 1 + 9 + 1 = 20 bytes. The length is given
    // because the literal would otherwise be cut at the first NUL.
    EXPECT_EQ(text_of(*wm_class), std::string("wiregauge\0wireGauge\0", 20));

    const auto wm_name = get_property(x, dock.window, XCB_ATOM_WM_NAME);
    ASSERT_TRUE(wm_name);
    EXPECT_EQ(wm_name->type, XCB_ATOM_STRING);
    EXPECT_EQ(text_of(*wm_name), "wireGauge");

    const auto hints = get_property(x, dock.window, XCB_ATOM_WM_HINTS);
    ASSERT_TRUE(hints);
    EXPECT_EQ(hints->type, XCB_ATOM_WM_HINTS);
    EXPECT_EQ(hints->format, 32);
    // Flags 0x43 are InputHint (1), StateHint (2) and WindowGroupHint (0x40). Input is 1, the
    // initial state is 0 (Withdrawn), which window managers with a dock take as the sign of a dock
    // app, and the last word makes the window its own group leader.
    EXPECT_EQ(hints->values32(),
              (std::vector<std::uint32_t> {0x43, 1, 0, 0, 0, 0, 0, 0, dock.window}));

    const auto size_hints = get_property(x, dock.window, XCB_ATOM_WM_NORMAL_HINTS);
    ASSERT_TRUE(size_hints);
    EXPECT_EQ(size_hints->type, XCB_ATOM_WM_SIZE_HINTS);
    EXPECT_EQ(size_hints->format, 32);
    std::vector<std::uint32_t> expected_size_hints(18, 0);
    // PMinSize (0x10) and PMaxSize (0x20). Words 5 to 8 are minimum width and height, then maximum
    // width and height; all equal to the size, they ask the window manager to forbid resizing.
    expected_size_hints[0] = 0x30;
    for (int i = 5; i <= 8; ++i)
        expected_size_hints[i] = size;
    EXPECT_EQ(size_hints->values32(), expected_size_hints);

    const auto protocols = get_property(x, dock.window, intern(x, "WM_PROTOCOLS"));
    ASSERT_TRUE(protocols);
    EXPECT_EQ(protocols->type, XCB_ATOM_ATOM);
    EXPECT_EQ(protocols->values32(), (std::vector<std::uint32_t> {intern(x, "WM_DELETE_WINDOW")}));
    // Atoms are numbered per server, not per client, so the probe's number must equal the one the
    // dock keeps.
    EXPECT_EQ(dock.wm_delete_window, intern(x, "WM_DELETE_WINDOW"));
}

TEST_P(DockWindowTest, KeepsTheXSocketOutOfStartedPrograms) {
    Result<DockWindow> opened = open_dock_window(GetParam(), {.display = server->display()});
    ASSERT_TRUE(opened.ok()) << describe_fatal(opened.error());
    // fcntl gives -1 on failure, which has every bit set, so the sign is tested before the flag.
    const int flags = fcntl(xcb_get_file_descriptor(opened.value().connection.get()), F_GETFD);
    EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DockWindowTest, ::testing::Values(64, 96, 128),
                         ::testing::PrintToStringParamName());

TEST(DockWindowConnection, EachConnectionFailureIsOneClearError) {
    XServer server("64x64x24");
    const std::string unreachable =
        std::string(":").append(std::to_string(free_display(FIRST_TEST_DISPLAY)));
    const std::string malformed = "the display name is malformed (expected "
                                  "[host]:display[.screen], for example :0)";
    const std::string not_set = "DISPLAY is not set: start the dock inside an X session, or set "
                                "DISPLAY (for example DISPLAY=:0)";
    const std::string unreachable_text = "the X server could not be reached, refused the "
                                         "connection or closed it (socket or stream error)";
    // Names ending in .invalid are reserved never to resolve, so that case fails without depending
    // on any real host.
    const struct {
        std::optional<std::string> display;
        std::string expected; // after "cannot open display "<display>": ", when it is set
    } cases[] = {
        {std::nullopt, not_set},
        {"", not_set},
        {"no-colon-here", malformed},
        // Numbers that libxcb reads as others, each naming the running server: a negative
        // screen (":N.-1" would run on screen 0), numbers past 2^32 that its int wraps; and a
        // dot without a screen, which libxcb refuses itself.
        {server.display() + ".-1", malformed},
        {server.display() + ".", malformed},
        {server.display() + ".4294967296", malformed},
        // (append, as GCC 12 at -O3 takes ":" + to_string(...) here for an overlapping copy)
        {std::string(":").append(std::to_string(server.number + 4294967296ULL)), malformed},
        {unreachable, unreachable_text},
        {"host.invalid:0", unreachable_text},
        {server.display() + ".1", "the X server has no such screen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.value_or("(unset)"));
        Result<DockWindow> opened = open_dock_window(96, {.display = c.display});
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, Error::Kind::X11);
        // An unset or empty display has no name to quote, so its message stands without the
        // prefix.
        if (c.display && !c.display->empty())
            EXPECT_EQ(opened.error().message,
                      "cannot open display \"" + *c.display + "\": " + c.expected);
        else
            EXPECT_EQ(opened.error().message, c.expected);
    }
}

// Depth 16 is TrueColor in 16-bit pixels; depth 8 is PseudoColor in 8-bit pixels, refused
// for its pixels before its class comes into question.
TEST(DockWindowConnection, RefusesAServerWithout32BitPixels) {
    const struct {
        const char* screen;
        std::string error;
    } cases[] = {
        {"64x64x16", "\"Unsupported pixel format: 16bpp at depth 16. Expected 32bpp.\""},
        {"64x64x8", "\"Unsupported pixel format: 8bpp at depth 8. Expected 32bpp.\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        XServer server(c.screen);
        Result<DockWindow> opened = open_dock_window(64, {.display = server.display()});
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(describe_fatal(opened.error()), c.error);
        // The refused dock gives back no connection, so a fresh client looks for a window under
        // the dock's name.
        XConnection probe = connect_or_throw(server.display());
        EXPECT_EQ(find_window_named(probe.get(), "wireGauge"), XCB_NONE);
    }
}

} // namespace
