// Frames on the server: what the dock sends is what the server shows, in one request.
#include "x11dock/present.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/image_compare.hpp"
#include "support/shared_x_server.hpp"
#include "support/x_probe.hpp"

namespace {

// Distinct colours in every channel and position, so that a swapped byte order, a shifted row
// or a wrong width shows.
Framebuffer pattern(std::uint16_t size, bool lsb_first) {
    Framebuffer framebuffer = Framebuffer::create(size, size, lsb_first);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            fill_row(framebuffer, y, x, x,
                     {std::uint8_t(x * 2), std::uint8_t(y * 2), std::uint8_t(x + y)});
    return framebuffer;
}

class PresentTest : public SharedXServerTest<PresentTest, ::testing::TestWithParam<std::uint16_t>> {
};

TEST_P(PresentTest, TheServerShowsExactlyTheFrameSentInOneRequest) {
    const std::uint16_t size = GetParam();
    Result<DockWindow> opened = open_dock_window(size, {.display = server->display()});
    ASSERT_TRUE(opened.ok()) << describe_fatal(opened.error());
    DockWindow& dock = opened.value();
    const Framebuffer frame = pattern(size, dock.lsb_first);

    xcb_connection_t* connection = dock.connection.get();
    const unsigned before = xcb_no_operation(connection).sequence;
    ASSERT_TRUE(present_frame(dock, frame).ok());
    const unsigned after = xcb_no_operation(connection).sequence;
    EXPECT_EQ(after - before, 2u) << "the frame must travel as a single PutImage";
    sync(connection);

    EXPECT_TRUE(same_image(frame, screenshot(probe.get(), dock.window, size, size),
                           "present-" + std::to_string(size), PixelBytes::colour));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PresentTest, ::testing::Values(64, 96, 128),
                         ::testing::PrintToStringParamName());

TEST(PresentBrokenConnection, IsAnX11Error) {
    XServer server("64x64x24");
    Result<DockWindow> opened = open_dock_window(64, {.display = server.display()});
    ASSERT_TRUE(opened.ok()) << describe_fatal(opened.error());
    server.stop();
    // The first flush after the server went away may still land in the socket buffer; the
    // failure shows by the next one at the latest.
    Result<void> presented;
    const Framebuffer frame = pattern(64, opened.value().lsb_first);
    for (int attempt = 0; attempt < 3 && presented.ok(); ++attempt)
        presented = present_frame(opened.value(), frame);
    ASSERT_FALSE(presented.ok());
    EXPECT_EQ(presented.error().kind, Error::Kind::X11);
    EXPECT_EQ(presented.error().message,
              "the X server could not be reached, refused the connection "
              "or closed it (socket or stream error)");
    EXPECT_FALSE(check_connection(opened.value().connection.get()).ok());
}

} // namespace
