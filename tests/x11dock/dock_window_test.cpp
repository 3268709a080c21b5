// The visual classes no X server at hand offers as its root visual, each refused by name, and
// the pixel format tested before the class: a stand-in server sends the setup, and the dock
// refuses before its first request.
#include "x11dock/dock_window.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "support/crafted_setup.hpp"
#include "support/fake_x_server.hpp"

namespace {

TEST(DockWindowVisual, RefusesEveryClassButTrueColorAndDirectColorByName) {
    const struct {
        std::uint8_t visual_class;
        const char* name;
    } cases[] = {
        {0, "StaticGray"}, {1, "GrayScale"}, {2, "StaticColor"}, {3, "PseudoColor"}, {6, "class 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CraftedSetup setup;
        setup.screens[0].depths[0].visual_class = c.visual_class;
        const FakeXServer server(setup_bytes(setup));
        const Result<DockWindow> opened = open_dock_window(64, {.display = server.display()});
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(describe_fatal(opened.error()), std::string("\"Unsupported visual class: ") +
                                                      c.name +
                                                      " at depth 24. Expected TrueColor or "
                                                      "DirectColor.\"");
    }
    // A screen that fails both tests is told about its pixels, the test users are told of.
    {
        CraftedSetup setup;
        setup.formats = {{1, 1}, {24, 16}};
        setup.screens[0].depths[0].visual_class = 3;
        const FakeXServer server(setup_bytes(setup));
        const Result<DockWindow> opened = open_dock_window(64, {.display = server.display()});
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(describe_fatal(opened.error()),
                  "\"Unsupported pixel format: 16bpp at depth 24. Expected 32bpp.\"");
    }
    // Past the test of its class, the dock goes on to its requests, which the stand-in, having
    // hung up, never answers.
    for (const std::uint8_t taken : {4, 5}) {
        SCOPED_TRACE(int {taken});
        CraftedSetup setup;
        setup.screens[0].depths[0].visual_class = taken;
        const FakeXServer server(setup_bytes(setup));
        const Result<DockWindow> opened = open_dock_window(64, {.display = server.display()});
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().kind, Error::Kind::X11) << opened.error().message;
    }
}

} // namespace
