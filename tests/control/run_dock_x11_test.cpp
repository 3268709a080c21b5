// The whole program's start-up on a real X server: its messages, its first frame, the Fluxbox
// slit, background mode, and the servers and displays it refuses.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <sys/utsname.h>
#include <vector>

#include "config/config_reader.hpp"
#include "control/options.hpp"
#include "netstat/rate_sampler.hpp"
#include "render/face.hpp"
#include "support/crafted_setup.hpp"
#include "support/dock_under_test.hpp"
#include "support/fake_x_server.hpp"
#include "support/image_compare.hpp"
#include "support/sanitizer.hpp"
#include "support/shared_x_server.hpp"
#include "support/spawned_program.hpp"
#include "support/x_probe.hpp"

namespace {

// A sampling interval no test outlives: the face keeps the fresh sampler's zero speeds, so
// the expected frame does not depend on loopback traffic.
constexpr const char* NO_SAMPLING_CONFIG = "interval = 3600\n";

std::string started_lines(const std::string& running) {
    return "wireGauge: interface lo\nwireGauge: using font " + test_font_path() + "\n" + running;
}

// The face the dock must show first, rendered in-process from the same config and options.
Framebuffer expected_first_frame(const TempDir& home, const ProgramRun& run, std::uint16_t size) {
    Settings settings = load_config(config_file(home));
    Arguments args = {"wireGauge"};
    args.insert(args.end(), run.args.begin(), run.args.end());
    apply_options(settings, args);
    // quiet: the font announcement belongs to the dock, not to this test
    Result<FontFace> font = load_font(settings.startup.font, true, ProcessInputs {});
    if (!font.ok())
        throw std::runtime_error(describe_fatal(font.error()));
    Framebuffer framebuffer = Framebuffer::create(size, size, true);
    draw_face(framebuffer, font.value(), settings.live, RateSampler::create("lo", "/sys"));
    return framebuffer;
}

// Waits for the window to show the expected frame; the difference when it never does. Through
// the colormap, the frame is the colours the screen shows rather than the pixel values.
testing::AssertionResult shows_frame(xcb_connection_t* connection, xcb_window_t window,
                                     const Framebuffer& expected, const std::string& name,
                                     bool through_colormap = false) {
    const auto width = static_cast<std::uint16_t>(expected.width);
    const auto height = static_cast<std::uint16_t>(expected.height);
    const auto shown = [&] {
        return through_colormap ? screenshot_through_colormap(connection, window, width, height)
                                : screenshot(connection, window, width, height);
    };
    if (eventually([&] { return differing_pixels(expected, shown(), PixelBytes::colour) == 0; }))
        return testing::AssertionSuccess();
    return same_image(expected, shown(), name, PixelBytes::colour);
}

class RunDockTest : public SharedXServerTest<RunDockTest, ::testing::TestWithParam<std::uint16_t>> {
};

TEST_P(RunDockTest, FirstFrameIsTheFaceRenderedInProcess) {
    const std::uint16_t size = GetParam();
    const std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
    TempDir home;
    write_file(config_file(home), NO_SAMPLING_CONFIG);
    const ProgramRun run = dock_program(*server, home, {"--size", std::to_string(size)});
    SpawnedProgram dock(run);
    ASSERT_TRUE(dock.wait_for_err("running")) << dock.err;
    EXPECT_EQ(dock.err, started_lines("wireGauge: running (" + dimensions + ")\n"));

    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);
    EXPECT_EQ(get_geometry(probe.get(), window), (Geometry {0, 0, size, size}));
    EXPECT_TRUE(shows_frame(probe.get(), window, expected_first_frame(home, run, size),
                            "first-frame-" + dimensions));
}

TEST_P(RunDockTest, AnExposureRepaintsTheWholeFace) {
    const std::uint16_t size = GetParam();
    TempDir home;
    write_file(config_file(home), NO_SAMPLING_CONFIG);
    const ProgramRun run = dock_program(*server, home, {"--size", std::to_string(size), "--quiet"});
    SpawnedProgram dock(run);
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);
    const Framebuffer face = expected_first_frame(home, run, size);
    ASSERT_TRUE(shows_frame(probe.get(), window, face, "before-expose"));

    // Cleared without an exposure the window stays black: nothing but an Expose (or a sample,
    // an hour away) makes the dock send a frame.
    xcb_clear_area(probe.get(), 0, window, 0, 0, 0, 0);
    const Framebuffer cleared = screenshot(probe.get(), window, size, size);
    const Framebuffer black = Framebuffer::create(size, size, true);
    EXPECT_TRUE(same_image(black, cleared, "cleared", PixelBytes::colour));

    xcb_clear_area(probe.get(), 1, window, 0, 0, 0, 0);
    xcb_flush(probe.get());
    EXPECT_TRUE(shows_frame(probe.get(), window, face, "after-expose"));
    EXPECT_EQ(dock.err, "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, RunDockTest, ::testing::Values(64, 96, 128),
                         ::testing::PrintToStringParamName());

// The detached child must not outlive the test: it left the test's process group.
struct KillOnExit {
    pid_t pid = -1;
    ~KillOnExit() {
        if (pid > 0)
            kill(pid, SIGKILL);
    }
};

// The lines of standard error that the given process wrote, in their order: the parent and the
// detached child write to the same standard error, and their lines interleave as they come.
std::vector<std::string> lines_of(const std::string& err, bool parent) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        const bool parents =
            line == "wireGauge: interface lo" || line.starts_with("wireGauge: backgrounded ");
        if (parents == parent)
            lines.push_back(line);
    }
    return lines;
}

TEST(RunDockBackground, ReturnsAtOnceWhileTheChildKeepsTheDockUp) {
    XServer server;
    XConnection probe = connect_or_throw(server.display());
    TempDir home;
    SpawnedProgram foreground(dock_program(server, home, {"--background"}));
    ASSERT_EQ(foreground.wait_exit(), 0) << foreground.err;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(foreground.err, found,
                                  std::regex("wireGauge: backgrounded \\(pid ([0-9]+)\\)\n")))
        << foreground.err;
    // The match points into the text, which grows below.
    const std::string child_pid = found[1];
    KillOnExit child {std::stoi(child_pid)};
    EXPECT_NE(child.pid, foreground.pid);

    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE) << foreground.err;
    // The child's own lines reach the standard error the program was started with.
    EXPECT_TRUE(foreground.wait_for_err("wireGauge: running (96x96)\n")) << foreground.err;
    EXPECT_EQ(lines_of(foreground.err, true),
              (std::vector<std::string> {"wireGauge: interface lo",
                                         "wireGauge: backgrounded (pid " + child_pid + ")"}))
        << foreground.err;
    EXPECT_EQ(lines_of(foreground.err, false),
              (std::vector<std::string> {"wireGauge: using font " + test_font_path(),
                                         "wireGauge: running (96x96)"}))
        << foreground.err;
    EXPECT_EQ(getsid(child.pid), child.pid) << "the child leads a session of its own";

    kill(child.pid, SIGTERM);
    EXPECT_TRUE(
        eventually([&] { return find_window_named(probe.get(), "wireGauge") == XCB_NONE; }));
}

// Depth 8 is PseudoColor as well, but its 8-bit pixels are what it is refused for.
TEST(RunDockRefusal, ServerWithout32BitPixels) {
    const struct {
        const char* screen;
        std::string err;
    } cases[] = {
        {"64x64x16", "Error: \"Unsupported pixel format: 16bpp at depth 16. Expected 32bpp.\"\n"},
        {"64x64x8", "Error: \"Unsupported pixel format: 8bpp at depth 8. Expected 32bpp.\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        XServer server(c.screen);
        TempDir home;
        SpawnedProgram dock(dock_program(server, home, {"--quiet"}));
        ASSERT_EQ(dock.wait_exit(), 1) << dock.err;
        EXPECT_EQ(dock.err, c.err);
        XConnection probe = connect_or_throw(server.display());
        EXPECT_EQ(find_window_named(probe.get(), "wireGauge"), XCB_NONE);
    }
}

// The pixel (x, y) as the server holds it, a 32-bit value in its byte order.
std::uint32_t raw_pixel(const Framebuffer& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* bytes = image.pixels.data() + (std::size_t {y} * image.width + x) * 4;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= std::uint32_t {bytes[image.lsb_first ? i : 3 - i]} << (8 * i);
    return value;
}

// An 8-bit channel in 10 bits, rounded to the nearest: worked out in floating point here.
std::uint32_t ten_bits(std::uint8_t channel) {
    return static_cast<std::uint32_t>(std::lround(channel * 1023.0 / 255.0));
}

// Where a depth-30 screen's pixels (10 bits a channel, red at bit 20, green at 10, blue at 0),
// row by row, differ from the face with each channel scaled to 10 bits: how many, and the
// first of them. Nothing when they agree.
std::optional<std::string> ten_bit_mismatch(const Framebuffer& face,
                                            const std::vector<std::uint32_t>& shown) {
    if (shown.size() != std::size_t {face.width} * face.height)
        return "no image";
    std::size_t differing = 0;
    std::ostringstream first;
    for (std::uint32_t y = 0; y < face.height; ++y)
        for (std::uint32_t x = 0; x < face.width; ++x) {
            const Rgb color = pixel_at(face, x, y);
            const std::uint32_t expected =
                ten_bits(color.red) << 20 | ten_bits(color.green) << 10 | ten_bits(color.blue);
            const std::uint32_t pixel = shown[std::size_t {y} * face.width + x];
            if (pixel != expected && differing++ == 0)
                first << "first at " << x << ", " << y << ": 0x" << std::hex << pixel
                      << " instead of 0x" << expected;
        }
    if (differing == 0)
        return std::nullopt;
    return std::to_string(differing) + " pixels differ, " + first.str();
}

std::vector<std::uint32_t> raw_pixels(const Framebuffer& image) {
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            pixels.push_back(raw_pixel(image, x, y));
    return pixels;
}

// On a depth-30 screen the server holds the face in the configured colours, each channel
// scaled to 10 bits.
TEST(RunDockDepth30, ShowsTheConfiguredColoursInTenBitsAChannel) {
    XServer server("320x240x30");
    XConnection probe = connect_or_throw(server.display());
    TempDir home;
    write_file(config_file(home), "interval = 3600\ncolor = 255, 128, 1\ndim_color = 0, 200, 0\n");
    const ProgramRun run = dock_program(server, home, {"--size", "128", "--quiet"});
    SpawnedProgram dock(run);
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE) << dock.err;

    const Framebuffer face = expected_first_frame(home, run, 128);
    const auto mismatch = [&] {
        return ten_bit_mismatch(face, raw_pixels(screenshot(probe.get(), window, 128, 128)));
    };
    ASSERT_TRUE(eventually([&] { return !mismatch(); })) << *mismatch();

    // The two colours by hand: 255, 128, 1 is 1023, 514, 4 and 0, 200, 0 is 0, 802, 0. The
    // separator is a row of the dim colour; "NET" has pixels of the full main colour.
    const Framebuffer shown = screenshot(probe.get(), window, 128, 128);
    EXPECT_EQ(raw_pixel(shown, 64, 26), 0x000c8800u);
    std::size_t main_colour = 0;
    for (std::uint32_t y = 0; y < 128; ++y)
        for (std::uint32_t x = 0; x < 128; ++x)
            main_colour += raw_pixel(shown, x, y) == 0x3ff80804u;
    EXPECT_GT(main_colour, 0u);
}

// The face of the issue that found DirectColor shown black on yellow.
constexpr const char* DIRECT_COLOR_CONFIG =
    "interval = 3600\ncolor = 200, 100, 50\ndim_color = 40, 80, 160\n";

std::uint8_t root_visual_class(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths))
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals))
            if (visuals.data->visual_id == screen->root_visual)
                return visuals.data->_class;
    return 0xff;
}

// On a DirectColor screen each channel of a pixel indexes the colormap: the screen shows the
// configured face only where the dock's pixels point at cells holding its colours, on a bare
// server and in the Fluxbox slit, where the dock never has the focus that makes a window
// manager install a window's colormap.
TEST(RunDockDirectColor, ShowsTheConfiguredColoursThroughTheColormap) {
    for (const bool in_slit : {false, true}) {
        SCOPED_TRACE(in_slit ? "in the Fluxbox slit" : "without a window manager");
        XServer server("640x480x24", false, {"-cc", "5"});
        // Fluxbox's toolbar would cover the foot of the slit, and the dock's pixels there.
        if (in_slit)
            server.start_fluxbox("session.screen0.toolbar.visible: false\n");
        XConnection probe = connect_or_throw(server.display());
        ASSERT_EQ(root_visual_class(probe.get()), XCB_VISUAL_CLASS_DIRECT_COLOR);
        TempDir home;
        write_file(config_file(home), DIRECT_COLOR_CONFIG);
        const ProgramRun run = dock_program(server, home, {"--size", "64", "--quiet"});
        SpawnedProgram dock(run);
        const xcb_window_t window = wait_for_dock_window(probe.get());
        ASSERT_NE(window, XCB_NONE) << dock.err;
        if (in_slit) {
            const xcb_atom_t role = intern(probe.get(), "WM_WINDOW_ROLE");
            EXPECT_TRUE(eventually([&] {
                const auto parent = parent_of(probe.get(), window);
                const auto value = parent ? get_property(probe.get(), *parent, role) : std::nullopt;
                return value &&
                       std::string(value->bytes.begin(), value->bytes.end()) == "fluxbox-slit";
            }));
        }
        EXPECT_TRUE(shows_frame(probe.get(), window, expected_first_frame(home, run, 64),
                                in_slit ? "direct-color-slit" : "direct-color", true));
        const xcb_colormap_t default_colormap =
            xcb_setup_roots_iterator(xcb_get_setup(probe.get())).data->default_colormap;
        EXPECT_EQ(installed_colormaps(probe.get()), std::vector<xcb_colormap_t> {default_colormap});
        EXPECT_EQ(dock.err, "");
    }
}

// A 10-bit DirectColor screen shows what a 10-bit TrueColor screen holds (the test above),
// pixel for pixel: each cell holds the channel value as TrueColor rounds it to 10 bits, not
// the 8-bit value's bits repeated (46 is 185 there, not 184).
TEST(RunDockDirectColor, ShowsAtDepth30WhatTrueColorShows) {
    XServer server("640x480x30", false, {"-cc", "5"});
    XConnection probe = connect_or_throw(server.display());
    ASSERT_EQ(root_visual_class(probe.get()), XCB_VISUAL_CLASS_DIRECT_COLOR);
    TempDir home;
    write_file(config_file(home), DIRECT_COLOR_CONFIG);
    const ProgramRun run = dock_program(server, home, {"--size", "64", "--quiet"});
    SpawnedProgram dock(run);
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE) << dock.err;

    const Framebuffer face = expected_first_frame(home, run, 64);
    const auto mismatch = [&] {
        std::vector<std::uint32_t> shown;
        // The server gives each cell's colour back in 16 bits, its 10 bits at the top.
        for (const xcb_rgb_t& colour : colours_through_colormap(probe.get(), window, 64, 64))
            shown.push_back(std::uint32_t {colour.red} >> 6 << 20 |
                            std::uint32_t {colour.green} >> 6 << 10 |
                            std::uint32_t {colour.blue} >> 6);
        return ten_bit_mismatch(face, shown);
    };
    ASSERT_TRUE(eventually([&] { return !mismatch(); })) << *mismatch();
    EXPECT_EQ(dock.err, "");
}

// Another client holds every free cell of the colormap for writing, so that only the server's
// black and white are left to share: each channel of the face shows the nearer of the two.
TEST(RunDockDirectColor, AFullColormapGivesEachValueTheNearestCellLeft) {
    XServer server("320x240x24", false, {"-cc", "5"});
    XConnection probe = connect_or_throw(server.display());
    xcb_connection_t* x = probe.get();
    const xcb_colormap_t colormap =
        xcb_setup_roots_iterator(xcb_get_setup(x)).data->default_colormap;
    int taken = 0;
    for (;; ++taken) {
        xcb_alloc_color_cells_reply_t* cells =
            xcb_alloc_color_cells_reply(x, xcb_alloc_color_cells(x, 0, colormap, 1, 0), nullptr);
        if (cells == nullptr)
            break;
        std::free(cells);
    }
    ASSERT_GT(taken, 200);

    TempDir home;
    write_file(config_file(home), DIRECT_COLOR_CONFIG);
    const ProgramRun run = dock_program(server, home, {"--size", "64", "--quiet"});
    SpawnedProgram dock(run);
    const xcb_window_t window = wait_for_dock_window(x);
    ASSERT_NE(window, XCB_NONE) << dock.err;
    Framebuffer expected = expected_first_frame(home, run, 64);
    const auto nearer = [](std::uint8_t value) { return std::uint8_t(value < 128 ? 0 : 255); };
    for (int y = 0; y < 64; ++y)
        for (int x_at = 0; x_at < 64; ++x_at) {
            const Rgb colour = pixel_at(expected, x_at, y);
            fill_row(expected, y, x_at, x_at,
                     {nearer(colour.red), nearer(colour.green), nearer(colour.blue)});
        }
    EXPECT_TRUE(shows_frame(x, window, expected, "direct-color-full", true));
}

TEST(RunDockRefusal, DisplayThatCannotBeUsed) {
    XServer server("64x64x24");
    const struct {
        std::optional<std::string> display;
        std::string error;
    } cases[] = {
        {std::nullopt, "DISPLAY is not set: start the dock inside an X session, or set DISPLAY "
                       "(for example DISPLAY=:0)"},
        {"nonsense", "cannot open display \"nonsense\": the display name is malformed (expected "
                     "[host]:display[.screen], for example :0)"},
        {":7777", "cannot open display \":7777\": the X server could not be reached, refused the "
                  "connection or closed it (socket or stream error)"},
        // libxcb alone would read this as screen -1 and run on screen 0.
        {server.display() + ".-1", "cannot open display \"" + server.display() +
                                       ".-1\": the display name is malformed (expected "
                                       "[host]:display[.screen], for example :0)"},
        {server.display() + ".3",
         "cannot open display \"" + server.display() + ".3\": the X server has no such screen"},
        // Well formed, but past the TCP ports: the true reason, not a malformed name.
        {"localhost:61000",
         "cannot open display \"localhost:61000\": display 61000 over TCP would need port "
         "67000, past the last port 65535 (a display above 59535 is reached only through the "
         "local socket, as in :61000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.value_or("(unset)"));
        TempDir home;
        ProgramRun run = dock_program(server, home);
        run.env["DISPLAY"] = c.display;
        SpawnedProgram dock(run);
        ASSERT_EQ(dock.wait_exit(), 1) << dock.err;
        EXPECT_EQ(dock.err, started_lines("Error: X11 connection failed: " + c.error + "\n"));
    }
}

TEST(RunDockRefusal, ServerThatRefusesUsGivesItsReasonInOneLine) {
    XServer server("64x64x24", true);
    TempDir home;
    ProgramRun run = dock_program(server, home, {"--quiet"});
    run.env["XAUTHORITY"] = home / "no-such-authority";
    SpawnedProgram dock(run);
    ASSERT_EQ(dock.wait_exit(), 1) << dock.err;
    EXPECT_EQ(dock.err, "Error: X11 connection failed: cannot open display \"" + server.display() +
                            "\": the X server refused the connection: \"Authorization required, "
                            "but no authorization protocol specified\" (authority file \"" +
                            home / "no-such-authority" + "\")\n");
}

TEST(RunDockRefusal, HostileSetupAnswerEndsTheStartWithOneSafeErrorLine) {
    CraftedSetup long_vendor; // about 100 bytes, announcing a vendor name of 60000
    long_vendor.announced_vendor_length = 60000;
    CraftedSetup tiny_requests; // libxcb would wait forever to send the first image
    tiny_requests.maximum_request_length = 4;
    const struct {
        const char* name;
        std::string answer;
        std::string reason;
    } cases[] = {
        {"malformed setup", setup_bytes(long_vendor),
         "the X server's connection setup is malformed (the vendor name runs past its end)"},
        {"maximum request length of 4", setup_bytes(tiny_requests),
         "the X server's connection setup is malformed (its maximum request length of 4 is "
         "below the protocol's minimum of 4096)"},
        {"refusal that would set the title and clear the screen",
         refusal_bytes("no\x1b]0;owned\x07\x1b[2J\x1b[31m\x08"),
         "the X server refused the connection: \"no\\x1b]0;owned\\x07\\x1b[2J\\x1b[31m\\x08\" "
         "(authority file \"\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeXServer server(c.answer);
        TempDir home;
        ProgramRun run = dock_program(server.display(), home);
        run.env["XAUTHORITY"] = "";
        SpawnedProgram dock(run);
        EXPECT_EQ(dock.wait_exit(), 1) << dock.err;
        EXPECT_EQ(dock.err, started_lines("Error: X11 connection failed: cannot open display \"" +
                                          server.display() + "\": " + c.reason + "\n"));
    }
}

std::string host_name() {
    utsname names {};
    uname(&names);
    return names.nodename;
}

// Whether the text holds a byte that would drive a terminal: C0 but the final line feed, DEL,
// or a C1 character in UTF-8.
bool has_raw_control(const std::string& text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool c1 = byte == 0xc2 && at + 1 < text.size() &&
                        static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[at + 1]) <= 0x9f;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7f || c1)
            return true;
    }
    return false;
}

// A refusal libxcb would write raw stays off the terminal with as few as 4 open files, and a
// reason length past what the server sent shows neither the heap libxcb copies from nor the
// cookie in it. With glibc's small-block caches off, libxcb's copy of the cookie lies within
// the 255 bytes it copies.
TEST(RunDockRefusal, RefusalNeverReachesTheTerminalRawNorShowsTheCookie) {
    if (find_in_path("prlimit").empty())
        GTEST_SKIP() << "no prlimit to start the dock with a limit on open files";
    const std::string cookie("wireGauge\x07secret", 16);
    const std::string escaped_cookie = "wireGauge\\x07secret";
    const std::string escapes = "no\x1b]0;owned\x07\x1b[2J\x1b[31m\x08\xc2\x9b";
    const std::string escaped = "no\\x1b]0;owned\\x07\\x1b[2J\\x1b[31m\\x08\\u{9b}";
    TempDir files;
    const struct {
        const char* name;
        std::string answer;
        int open_files;
        std::string reason; // how the line goes on after the display, or with whole all of it
        bool whole = false;
        bool overread = false;
    } cases[] = {
        {"4 open files", refusal_bytes(escapes), 4,
         "not tried, since a refusal, which libxcb writes to standard error, could not be "
         "captured (Too many open files)",
         true},
        {"5 open files", refusal_bytes(escapes), 5,
         "the X server refused the connection: \"" + escaped + "\" ("},
        {"8 open files", refusal_bytes(escapes), 8,
         "the X server refused the connection: \"" + escaped + "\" ("},
        {"255 bytes claimed, 8 sent with a NUL", refusal_bytes(std::string("go away\0", 8), 255),
         1024, "the X server refused the connection: \"go away\" (", false, true},
        {"255 bytes claimed, 8 sent", refusal_bytes("shut out", 255), 1024,
         "the X server refused the connection: \"shut out", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // AddressSanitizer stops libxcb at its read past the end of a buffer, before it writes.
        if (c.overread && ADDRESS_SANITIZER)
            continue;
        const FakeXServer server(c.answer);
        write_file(files / "authority",
                   authority_entry(256, host_name(), std::to_string(server.number),
                                   "MIT-MAGIC-COOKIE-1", cookie));
        TempDir home;
        ProgramRun run = dock_program(server.display(), home);
        run.args.insert(run.args.begin(),
                        {"--nofile=" + std::to_string(c.open_files), WIREGAUGE_BINARY});
        run.program = "prlimit";
        run.env["XAUTHORITY"] = files / "authority";
        run.env["GLIBC_TUNABLES"] = "glibc.malloc.tcache_count=0:glibc.malloc.mxfast=0";
        SpawnedProgram dock(run);
        EXPECT_EQ(dock.wait_exit(), 1) << dock.err;
        EXPECT_FALSE(has_raw_control(dock.err)) << dock.err;
        EXPECT_EQ(dock.err.find(cookie), std::string::npos) << dock.err;
        EXPECT_EQ(dock.err.find(escaped_cookie), std::string::npos) << dock.err;
        EXPECT_EQ(dock.err.find("\\0"), std::string::npos) << dock.err;
        const std::string expected =
            started_lines("Error: X11 connection failed: cannot open display \"" +
                          server.display() + "\": " + c.reason);
        if (c.whole)
            EXPECT_EQ(dock.err, expected + "\n");
        else
            EXPECT_EQ(dock.err.substr(0, expected.size()), expected);
    }
}

// libxcb looks the cookie up through libXau, in XAUTHORITY's file or else HOME's .Xauthority;
// a refusal names the file, since which cookie went, if any, only libxcb knows.
TEST(RunDockAuthority, PresentsTheCookieOfTheAuthorityFileOrNamesTheFile) {
    XServer server("64x64x24", true);
    const std::string number = std::to_string(server.number);
    const std::string cookie =
        authority_entry(256, host_name(), number, "MIT-MAGIC-COOKIE-1", XServer::COOKIE);
    const std::string other_display =
        authority_entry(256, host_name(), number + "0", "MIT-MAGIC-COOKIE-1", XServer::COOKIE);
    TempDir files;
    write_file(files / "cookie", cookie);
    write_file(files / "other-display", other_display);
    write_padded_authority_file(files / "cookie-first", cookie, 1 << 20, "");
    write_padded_authority_file(files / "cookie-last", other_display, 4 << 20, cookie);
    const auto file = [](const std::string& path) { return "authority file \"" + path + "\""; };

    const struct {
        const char* name;
        std::optional<std::string> xauthority;
        std::string home_file;    // .Xauthority in HOME, when not empty
        std::string after_reason; // what the refusal names in parentheses; empty when admitted
        bool home_set = true;
    } cases[] = {
        {"the cookie in XAUTHORITY's file", files / "cookie", "", ""},
        {".Xauthority in HOME", std::nullopt, cookie, ""},
        {"a file over 1 MiB with the cookie first", files / "cookie-first", "", ""},
        {"a file of 4 MiB with the cookie last", files / "cookie-last", "", ""},
        {"XAUTHORITY before HOME", files / "other-display", cookie, file(files / "other-display")},
        {"a cookie for another display", files / "other-display", "",
         file(files / "other-display")},
        {"XAUTHORITY set but empty", "", cookie, file("")},
        {"neither XAUTHORITY nor HOME", std::nullopt, "",
         "no authority file: neither XAUTHORITY nor HOME is set", false},
        {"a directory", files.path.string(), "", file(files.path.string())},
        {"no file", files / "missing", "", file(files / "missing")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        if (!c.home_file.empty())
            write_file(home / ".Xauthority", c.home_file);
        ProgramRun run = dock_program(server, home);
        run.env["XAUTHORITY"] = c.xauthority;
        if (!c.home_set)
            run.env["HOME"] = std::nullopt;
        SpawnedProgram dock(run);
        if (c.after_reason.empty()) {
            EXPECT_TRUE(dock.wait_for_err("wireGauge: running (96x96)\n")) << dock.err;
            continue;
        }
        EXPECT_EQ(dock.wait_exit(), 1) << dock.err;
        EXPECT_EQ(dock.err, started_lines("Error: X11 connection failed: cannot open display \"" +
                                          server.display() +
                                          "\": the X server refused the connection: "
                                          "\"Authorization required, but no authorization "
                                          "protocol specified\" (" +
                                          c.after_reason + ")\n"));
    }
}

// The peak resident memory of a process, in bytes.
std::uint64_t peak_memory(pid_t pid) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stoull(line.substr(6)) * 1024;
    throw std::runtime_error("no VmHWM for process " + std::to_string(pid));
}

TEST(RunDockAuthority, AnyLengthOfFileIsReadInTheSameMemory) {
    XServer server("64x64x24", true);
    const std::string number = std::to_string(server.number);
    const std::string cookie =
        authority_entry(256, host_name(), number, "MIT-MAGIC-COOKIE-1", XServer::COOKIE);
    const std::string other_display =
        authority_entry(256, host_name(), number + "0", "MIT-MAGIC-COOKIE-1", XServer::COOKIE);
    TempDir files;
    const std::uint64_t small = 4 << 20;
    const std::uint64_t large = 512 << 20;
    write_padded_authority_file(files / "small", other_display, small, cookie);
    write_padded_authority_file(files / "large", other_display, large, cookie);

    std::uint64_t peaks[2] = {};
    for (const int run_index : {0, 1}) {
        TempDir home;
        ProgramRun run = dock_program(server, home);
        run.env["XAUTHORITY"] = files / (run_index == 0 ? "small" : "large");
        // A sanitized build holds freed blocks back for a while to catch their later use,
        // which would count every entry read as kept.
        run.env["ASAN_OPTIONS"] = "quarantine_size_mb=0";
        SpawnedProgram dock(run);
        ASSERT_TRUE(dock.wait_for_err("wireGauge: running (96x96)\n")) << dock.err;
        peaks[run_index] = peak_memory(dock.pid);
    }
    // A file read whole, or in pieces kept until the end, would grow the dock by its size.
    EXPECT_LT(peaks[1], peaks[0] + (large - small) / 8) << peaks[0] << " then " << peaks[1];
}

class SlitTest : public SharedXServerTest<SlitTest, ::testing::TestWithParam<std::uint16_t>> {
  protected:
    static void SetUpTestSuite() {
        SharedXServerTest::SetUpTestSuite();
        server->start_fluxbox();
    }
};

TEST_P(SlitTest, FluxboxSwallowsTheDockIntoItsSlit) {
    const std::uint16_t size = GetParam();
    TempDir home;
    SpawnedProgram dock(dock_program(*server, home, {"--size", std::to_string(size), "--quiet"}));
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE);

    const xcb_atom_t role = intern(probe.get(), "WM_WINDOW_ROLE");
    const auto slit_role = [&] {
        const auto parent = parent_of(probe.get(), window);
        const auto value = parent ? get_property(probe.get(), *parent, role) : std::nullopt;
        return value ? std::string(value->bytes.begin(), value->bytes.end()) : std::string();
    };
    EXPECT_TRUE(eventually([&] { return slit_role() == "fluxbox-slit"; })) << slit_role();
    const auto geometry = get_geometry(probe.get(), window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, size);
    EXPECT_EQ(geometry->height, size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SlitTest, ::testing::Values(64, 96, 128),
                         ::testing::PrintToStringParamName());

} // namespace
