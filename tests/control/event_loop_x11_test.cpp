// The running dock's events on a real X server: close requests, destruction, a lost
// connection, mouse clicks and the config reload.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/process_inputs.hpp"
#include "config/config_reader.hpp"
#include "config/settings.hpp"
#include "netstat/rate_sampler.hpp"
#include "render/face.hpp"
#include "render/font.hpp"
#include "support/dock_under_test.hpp"
#include "support/image_compare.hpp"
#include "support/print_settings.hpp"
#include "support/shared_x_server.hpp"
#include "support/spawned_program.hpp"
#include "support/x_probe.hpp"

namespace {

const std::string CONNECTION_LOST = "Error: X11 connection failed: the X server could not be "
                                    "reached, refused the connection or closed it (socket or "
                                    "stream error)\n";

std::string started_lines() {
    return "wireGauge: interface lo\nwireGauge: using font " + test_font_path() +
           "\nwireGauge: running (96x96)\n";
}

// Once the dock has no children left, every command it started has finished and been reaped,
// and all their output is in the pipe.
bool commands_finished(SpawnedProgram& dock) {
    return dock.wait_until([&] { return children_of_process(dock.pid).empty(); });
}

class EventLoopTest : public SharedXServerTest<EventLoopTest, ::testing::Test> {};

TEST_F(EventLoopTest, CloseRequestEndsTheRunOnlyForWmDeleteWindow) {
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        TempDir home;
        write_file(config_file(home), "left_click = echo alive\n");
        SpawnedProgram dock(dock_program(*server, home,
                                         quiet ? std::vector<std::string> {"--quiet"}
                                               : std::vector<std::string> {}));
        const xcb_window_t window = wait_for_dock_window(probe.get());
        ASSERT_NE(window, XCB_NONE);

        // Only the first data value decides: another protocol is ignored, and the click that
        // arrives after it still runs its command.
        send_protocol_message(probe.get(), window, intern(probe.get(), "WM_TAKE_FOCUS"));
        sync(probe.get());
        click(*server, window, 10, 10, 1);
        ASSERT_TRUE(dock.wait_until([&] { return count_lines(dock.out, "alive") == 1; }));
        EXPECT_FALSE(dock.status);

        send_protocol_message(probe.get(), window, intern(probe.get(), "WM_DELETE_WINDOW"));
        ASSERT_EQ(dock.wait_exit(), 0) << dock.err;
        EXPECT_EQ(dock.err, quiet ? "" : started_lines() + "wireGauge: exiting\n");
        EXPECT_TRUE(
            eventually([&] { return find_window_named(probe.get(), "wireGauge") == XCB_NONE; }));
    }
}

TEST_F(EventLoopTest, DestroyedWindowEndsTheRunSilently) {
    TempDir home;
    SpawnedProgram dock(dock_program(*server, home));
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);
    xcb_destroy_window(probe.get(), window);
    xcb_flush(probe.get());
    ASSERT_EQ(dock.wait_exit(), 0) << dock.err;
    EXPECT_EQ(dock.err, started_lines());
}

TEST_F(EventLoopTest, ProtocolErrorsAreIgnored) {
    TempDir home;
    write_file(config_file(home), "interval = 3600\n");
    SpawnedProgram dock(dock_program(*server, home));
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);
    // The dock allocates its GC's id right after its window's. Any client may free it; every
    // frame after that fails with a BadGC error, which must not stop the dock.
    xcb_free_gc(probe.get(), window + 1);
    sync(probe.get());
    const std::string reloaded = "wireGauge: config reloaded\n";
    click(*server, window, 10, 10, 2); // a reload redraws: the first failing frame
    ASSERT_TRUE(dock.wait_for_err(reloaded)) << dock.err;
    click(*server, window, 10, 10, 2); // handled passes after that error arrived
    ASSERT_TRUE(dock.wait_until([&] {
        return count_lines(dock.err, "wireGauge: config reloaded") == 2;
    })) << dock.err;
    send_protocol_message(probe.get(), window, intern(probe.get(), "WM_DELETE_WINDOW"));
    EXPECT_EQ(dock.wait_exit(), 0) << dock.err;
    EXPECT_EQ(dock.err, started_lines() + reloaded + reloaded + "wireGauge: exiting\n");
}

TEST_F(EventLoopTest, ConnectionKilledByAnotherClientIsAFatalError) {
    TempDir home;
    SpawnedProgram dock(dock_program(*server, home, {"--quiet"}));
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);
    xcb_kill_client(probe.get(), window);
    xcb_flush(probe.get());
    ASSERT_EQ(dock.wait_exit(), 1) << dock.err;
    EXPECT_EQ(dock.err, CONNECTION_LOST);
}

TEST(EventLoopServerGone, ServerKilledUnderTheDockIsAFatalError) {
    XServer server;
    TempDir home;
    SpawnedProgram dock(dock_program(server, home, {"--quiet"}));
    {
        XConnection probe = connect_or_throw(server.display());
        ASSERT_NE(wait_for_dock_window(probe.get()), XCB_NONE);
    }
    server.stop();
    ASSERT_EQ(dock.wait_exit(), 1) << dock.err;
    EXPECT_EQ(dock.err, CONNECTION_LOST);
}

TEST_F(EventLoopTest, EachButtonRunsItsCommandOncePerClickInsideTheMargin) {
    TempDir home;
    write_file(config_file(home), "left_click = echo left\nmiddle_click = echo middle\n"
                                  "right_click = echo right\n");
    SpawnedProgram dock(dock_program(*server, home, {"--quiet"}));
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);

    click(*server, window, 10, 10, 1, 5);
    click(*server, window, 2, 2, 1, 3); // the 4-pixel margin selects no button events
    click(*server, window, 93, 93, 3);  // margin on the far side
    click(*server, window, 91, 91, 2);  // last pixel of the click window
    click(*server, window, 48, 48, 3);
    click(*server, window, 48, 48, 4); // the wheel does nothing
    click(*server, window, 48, 48, 5);
    click(*server, window, 48, 48, 1);
    ASSERT_TRUE(dock.wait_until([&] { return count_lines(dock.out, "left") == 6; })) << dock.out;
    ASSERT_TRUE(commands_finished(dock));
    EXPECT_EQ(count_lines(dock.out, "left"), 6u) << dock.out;
    EXPECT_EQ(count_lines(dock.out, "middle"), 1u) << dock.out;
    EXPECT_EQ(count_lines(dock.out, "right"), 1u) << dock.out;
    EXPECT_EQ(dock.err, "");
}

// A command that runs on over many passes is collected when it ends, after the quick ones
// started behind it.
TEST_F(EventLoopTest, ManyClicksLeaveNoZombie) {
    TempDir home;
    write_file(config_file(home), "left_click = echo x\nright_click = sleep 1; echo slow\n");
    SpawnedProgram dock(dock_program(*server, home, {"--quiet"}));
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);
    constexpr int CLICKS = 60;
    click(*server, window, 30, 30, 3);
    click(*server, window, 30, 30, 1, CLICKS);
    ASSERT_TRUE(dock.wait_until([&] {
        return count_lines(dock.out, "x") == CLICKS && count_lines(dock.out, "slow") == 1;
    })) << dock.out;
    EXPECT_TRUE(commands_finished(dock))
        << children_of_process(dock.pid).size() << " children left";
    EXPECT_FALSE(dock.status);
}

TEST_F(EventLoopTest, MiddleClickWritesAMissingConfigAndReloadsColours) {
    TempDir home;
    const ProgramRun run = dock_program(*server, home);
    SpawnedProgram dock(run);
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);
    const auto shown = [&] { return screenshot(probe.get(), window, 96, 96); };
    ASSERT_TRUE(eventually([&] { return pixels_of(shown(), DEFAULT_COLOR) > 0; }));

    click(*server, window, 20, 20, 2);
    const std::string path = config_file(home);
    const std::string reloaded = started_lines() + "wireGauge: wrote default config to " + path +
                                 "\nwireGauge: config reloaded\n";
    ASSERT_TRUE(dock.wait_for_err("config reloaded\n")) << dock.err;
    EXPECT_EQ(dock.err, reloaded);
    // The running settings: the defaults and the command line.
    EXPECT_EQ(read_file(path), expected_config({{"interface", "interface = lo"},
                                                {"font", "font = " + test_font_path()}}));

    const Rgb red {255, 0, 0};
    write_file(path, "color = 255, 0, 0\ndim_color = 0, 0, 255\n");
    click(*server, window, 20, 20, 2);
    ASSERT_TRUE(dock.wait_until([&] {
        return count_lines(dock.err, "wireGauge: config reloaded") == 2;
    })) << dock.err;
    EXPECT_EQ(dock.err, reloaded + "wireGauge: config reloaded\n");
    EXPECT_TRUE(eventually([&] {
        const auto image = shown();
        return pixels_of(image, red) > 0 && pixels_of(image, DEFAULT_COLOR) == 0;
    }));
}

// The dock's first face, on the interface and with the font that start-up chose, in the colours
// given; the sampling interval keeps both speeds 0.
Framebuffer face_of(const std::string& font_path, std::uint16_t size, const LiveSettings& look) {
    Result<FontFace> font = load_font(font_path, true, ProcessInputs {});
    if (!font)
        throw std::runtime_error(describe_fatal(font.error()));
    Framebuffer face = Framebuffer::create(size, size, true);
    draw_face(face, font.value(), look, RateSampler::create("lo", "/sys"));
    return face;
}

// With no sample due while the test watches, the reload alone can draw the face in its new look.
// The first reload may share its pass with the Expose of the window's mapping, which draws
// anyway; once the face shows a reload's look, every later reload is alone in its pass.
TEST_F(EventLoopTest, AReloadDrawsItsColoursAtOnce) {
    TempDir home;
    const std::string path = config_file(home);
    const std::string no_sample = "interval = 3600\n";
    write_file(path, no_sample);
    SpawnedProgram dock(dock_program(*server, home));
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);
    const auto shown = [&] { return screenshot(probe.get(), window, 96, 96); };
    ASSERT_TRUE(eventually([&] { return pixels_of(shown(), DEFAULT_COLOR) > 0; }));

    const LiveSettings looks[] = {{.color = {255, 0, 0}, .dim_color = {0, 0, 255}},
                                  {.color = {255, 255, 0}, .dim_color = {0, 255, 255}}};
    for (const LiveSettings& look : looks) {
        SCOPED_TRACE(format_rgb(look.color));
        write_file(path, no_sample + "color = " + format_rgb(look.color) +
                             "\ndim_color = " + format_rgb(look.dim_color) + "\n");
        click(*server, window, 20, 20, 2);
        const Framebuffer expected = face_of(test_font_path(), 96, look);
        // Waits for the redraw; the comparison below names the pixels if it never comes.
        eventually([&] { return differing_pixels(expected, shown(), PixelBytes::colour) == 0; });
        ASSERT_TRUE(same_image(expected, shown(), "reload-draws-at-once", PixelBytes::colour));
    }
}

// A reload takes the look from the file, but the interface, interval, size, font and background
// stay on the screen as start-up resolved them; the config file the dock writes when the file
// is gone holds the file as last loaded.
TEST_F(EventLoopTest, AReloadLeavesTheStartUpSettingsAsTheyWere) {
    TempDir home;
    const std::string path = config_file(home);
    const std::string font = test_font_path();
    write_file(path, "interface = lo\ninterval = 3600\nsize = 64\nfont = " + font + "\n");
    ProgramRun run = dock_program(*server, home);
    run.args = {}; // the file alone decides, at start and at each reload
    SpawnedProgram dock(run);
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);
    const std::string started =
        "wireGauge: interface lo\nwireGauge: using font " + font + "\nwireGauge: running (64x64)\n";

    write_file(path, "interface = eth9\ninterval = 1\nsize = 128\nfont = " + boxes_font_path() +
                         "\nbackground = true\ncolor = 255, 0, 0\ndim_color = 0, 0, 255\n");
    click(*server, window, 20, 20, 2);
    ASSERT_TRUE(dock.wait_for_err("config reloaded\n")) << dock.err;
    EXPECT_EQ(dock.err, started + "wireGauge: config reloaded\n");
    const LiveSettings look {.color = {255, 0, 0}, .dim_color = {0, 0, 255}};
    const Framebuffer expected = face_of(font, 64, look);
    const auto shown = [&] { return screenshot(probe.get(), window, 64, 64); };
    // Waits for the redraw; the comparison below names the pixels if it never comes.
    eventually([&] { return differing_pixels(expected, shown(), PixelBytes::colour) == 0; });
    EXPECT_TRUE(same_image(expected, shown(), "reload-keeps-start-up", PixelBytes::colour));
    EXPECT_EQ(get_geometry(probe.get(), window), (Geometry {0, 0, 64, 64}));

    std::filesystem::remove(path);
    click(*server, window, 20, 20, 2);
    ASSERT_TRUE(dock.wait_until([&] {
        return count_lines(dock.err, "wireGauge: config reloaded") == 2;
    })) << dock.err;
    EXPECT_EQ(dock.err, started +
                            "wireGauge: config reloaded\nwireGauge: wrote default config to " +
                            path + "\nwireGauge: config reloaded\n");
    // What the dock writes is what it last loaded, not what it started with.
    const Settings written = load_config(path);
    EXPECT_EQ(written, (Settings {.startup = {.interface = "eth9",
                                              .interval = 1,
                                              .size = 128,
                                              .font = boxes_font_path(),
                                              .background = true},
                                  .live = look}))
        << read_file(path);
}

TEST_F(EventLoopTest, AReloadKeepsTheCommandLineOptions) {
    TempDir home;
    // The file says nothing about quiet; the command line does.
    write_file(config_file(home), "left_click = echo alive\n");
    SpawnedProgram dock(dock_program(*server, home, {"--quiet"}));
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);

    // The left click is handled after the reload, with the reloaded settings: once its command
    // has run, anything the reload printed is in the pipe.
    click(*server, window, 10, 10, 2);
    click(*server, window, 10, 10, 1);
    ASSERT_TRUE(dock.wait_until([&] { return count_lines(dock.out, "alive") == 1; })) << dock.err;
    send_protocol_message(probe.get(), window, intern(probe.get(), "WM_DELETE_WINDOW"));
    ASSERT_EQ(dock.wait_exit(), 0) << dock.err;
    EXPECT_EQ(dock.err, "");
}

} // namespace
