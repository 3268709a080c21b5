// The picture tools as built: capture_screen reading back the colours a screen shows, on every
// visual the dock draws on, and both tools where the name they write to refuses the bytes.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include <xcb/xcb.h>

#include "base/descriptors.hpp"
#include "config/settings.hpp"
#include "support/crafted_setup.hpp"
#include "support/fake_x_server.hpp"
#include "support/png_reader.hpp"
#include "support/run_program.hpp"
#include "support/spawned_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_font.hpp"
#include "support/x_probe.hpp"
#include "support/x_server.hpp"

namespace {

const std::string CAPTURE_SCREEN = std::string(WIREGAUGE_BUILD_DIR) + "/capture_screen";
const std::string RENDER_FACE = std::string(WIREGAUGE_BUILD_DIR) + "/render_face";

ProgramRun capture_run(const std::string& display, const std::vector<std::string>& args) {
    ProgramRun run;
    run.program = CAPTURE_SCREEN;
    run.args = args;
    run.env["DISPLAY"] = display;
    return run;
}

// A colour the test asks the server for, as AllocColor's 16-bit levels, and what the screen
// shows of it in 8 bits a channel. Each level is a 10-bit value in the top bits, so that a
// 10-bit screen holds it exactly and an 8-bit one its top 8 bits.
struct ShownColour {
    std::array<std::uint16_t, 3> levels;
    Rgb shown;
};

// 803, 401 and 201 of 1023, the colour a depth-30 screen was seen to be captured wrong in.
constexpr ShownColour BACKGROUND {{803 << 6, 401 << 6, 201 << 6}, {200, 100, 50}};
// 160, 321 and 642 of 1023: every channel another value and in another order.
constexpr ShownColour PATCH {{160 << 6, 321 << 6, 642 << 6}, {40, 80, 160}};

// The pixel that shows the colour, from the screen's default colormap: the pixel value itself
// on TrueColor, a shared cell on DirectColor.
std::uint32_t allocated_pixel(xcb_connection_t* connection, const ShownColour& colour) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_alloc_color_reply_t* reply =
        xcb_alloc_color_reply(connection,
                              xcb_alloc_color(connection, screen->default_colormap,
                                              colour.levels[0], colour.levels[1], colour.levels[2]),
                              nullptr);
    EXPECT_NE(reply, nullptr);
    const std::uint32_t pixel = reply != nullptr ? reply->pixel : 0;
    std::free(reply);
    return pixel;
}

void fill(xcb_connection_t* connection, std::uint32_t pixel, xcb_rectangle_t area) {
    const xcb_window_t root = root_window(connection);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, root, XCB_GC_FOREGROUND, &pixel);
    xcb_poly_fill_rectangle(connection, root, gc, 1, &area);
    xcb_free_gc(connection, gc);
    sync(connection);
}

// The screen filled with the background colour and a patch of the other colour at (10, 5),
// 7 x 3 pixels, captured from (8, 4), 12 x 6 pixels: what the PNG shows, pixel for pixel.
TEST(CaptureScreen, SavesTheColoursTheScreenShows) {
    const struct {
        const char* name;
        const char* screen;
        std::vector<std::string> server_args;
    } cases[] = {
        {"depth 24 TrueColor", "64x48x24", {}},
        {"depth 30 TrueColor", "64x48x30", {}},
        {"depth 24 DirectColor", "64x48x24", {"-cc", "5"}},
        {"depth 30 DirectColor", "64x48x30", {"-cc", "5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XServer server(c.screen, false, c.server_args);
        XConnection probe = connect_or_throw(server.display());
        fill(probe.get(), allocated_pixel(probe.get(), BACKGROUND), {0, 0, 64, 48});
        fill(probe.get(), allocated_pixel(probe.get(), PATCH), {10, 5, 7, 3});
        TempDir dir;
        const ProgramResult result =
            run_program(capture_run(server.display(), {dir / "shot.png", "8", "4", "12", "6"}));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");

        std::string error;
        const std::optional<RgbImage> shot = decode_png(read_file(dir / "shot.png"), error);
        ASSERT_TRUE(shot) << error;
        ASSERT_EQ(shot->width, 12u);
        ASSERT_EQ(shot->height, 6u);
        for (std::uint32_t y = 0; y < 6; ++y)
            for (std::uint32_t x = 0; x < 12; ++x) {
                const bool in_patch = x >= 2 && x < 9 && y >= 1 && y < 4;
                ASSERT_EQ(shot->at(x, y), in_patch ? PATCH.shown : BACKGROUND.shown)
                    << "at " << x << ", " << y;
            }
    }
}

// Screens whose pixels the dock does not draw are refused as the dock refuses them, naming
// the pixel format or the visual's class, and no file is written.
TEST(CaptureScreen, RefusesTheScreensTheDockRefusesByName) {
    const struct {
        const char* name;
        std::uint8_t bits_per_pixel;
        std::uint8_t visual_class;
        const char* refusal;
    } cases[] = {
        {"16-bit pixels", 16, 4, "Unsupported pixel format: 16bpp at depth 24. Expected 32bpp."},
        {"PseudoColor", 32, 3,
         "Unsupported visual class: PseudoColor at depth 24. Expected TrueColor or DirectColor."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CraftedSetup setup;
        setup.formats = {{1, 1}, {24, c.bits_per_pixel}};
        setup.screens[0].depths[0].visual_class = c.visual_class;
        const FakeXServer server(setup_bytes(setup));
        TempDir dir;
        const ProgramResult result = run_program(capture_run(server.display(), {dir / "shot.png"}));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, std::string("capture_screen: ") + c.refusal + "\n");
        EXPECT_EQ(entries_in(dir.path), 0u);
    }
}

// Random pixels at the top left of the screen, so that its PNG cannot shrink below the
// 64 x 64 x 3 bytes of their colours.
void draw_noise(xcb_connection_t* connection) {
    std::vector<std::uint32_t> pixels(64 * 64);
    std::uint32_t noise = 12345;
    for (std::uint32_t& pixel : pixels) {
        noise = noise * 1103515245u + 12345u;
        pixel = noise >> 8;
    }
    const xcb_window_t root = root_window(connection);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, root, 0, nullptr);
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, gc, 64, 64, 0, 0, 0, 24,
                  static_cast<std::uint32_t>(pixels.size() * 4),
                  reinterpret_cast<const std::uint8_t*>(pixels.data()));
    xcb_free_gc(connection, gc);
    sync(connection);
}

// The tool's run writing to output; the display is used by capture_screen only.
ProgramRun tool_run(const std::string& tool, const std::string& display,
                    const std::string& output) {
    if (tool == "capture_screen")
        return capture_run(display, {output, "0", "0", "64", "64"});
    ProgramRun run;
    run.program = RENDER_FACE;
    run.args = {output, "--size", "128", "--scale", "8", "--font", test_font_path()};
    return run;
}

// The tool writes to a name the test made: a link to /dev/full (every write fails with
// ENOSPC), or a FIFO whose only reader goes away once the first bytes are in the pipe, while
// the tool still has more to write (EPIPE). The tool says so in one line, exits with 1, and
// the name is left as it was.
TEST(PictureTools, ANameThatRefusesTheBytesIsReportedAndKept) {
    struct stat full {};
    if (::stat("/dev/full", &full) != 0 || !S_ISCHR(full.st_mode))
        GTEST_SKIP() << "no /dev/full character device";
    XServer server("320x240x24");
    XConnection probe = connect_or_throw(server.display());
    draw_noise(probe.get());
    for (const std::string tool : {"capture_screen", "render_face"})
        for (const bool full_device : {true, false}) {
            SCOPED_TRACE(tool + (full_device ? ", /dev/full" : ", FIFO"));
            TempDir dir;
            const std::string output = dir / "shot.png";
            // Whole, the picture is more than a pipe of one page holds.
            const ProgramResult whole = run_program(tool_run(tool, server.display(), output));
            ASSERT_EQ(whole.status, 0) << whole.err;
            const std::uintmax_t size = std::filesystem::file_size(output);
            std::filesystem::remove(output);

            UniqueFd reader;
            if (full_device) {
                std::filesystem::create_symlink("/dev/full", output);
            } else {
                ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0) << std::strerror(errno);
                reader = UniqueFd(::open(output.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
                ASSERT_TRUE(reader) << std::strerror(errno);
                const int capacity = ::fcntl(reader.get(), F_SETPIPE_SZ, 4096);
                ASSERT_GT(capacity, 0) << std::strerror(errno);
                ASSERT_LT(static_cast<std::uintmax_t>(capacity), size);
            }
            SpawnedProgram program(tool_run(tool, server.display(), output));
            if (!full_device) {
                pollfd ready {reader.get(), POLLIN, 0};
                ASSERT_EQ(::poll(&ready, 1, static_cast<int>(DEFAULT_WAIT.count())), 1)
                    << "the tool wrote nothing";
                reader.reset();
            }
            ASSERT_EQ(program.wait_exit(), 1) << program.err;
            EXPECT_EQ(program.err, tool + ": cannot write \"" + output + "\": " +
                                       (full_device ? "No space left on device (os error 28)"
                                                    : "Broken pipe (os error 32)") +
                                       "\n");
            struct stat kept {};
            ASSERT_EQ(::lstat(output.c_str(), &kept), 0) << "the name is gone";
            EXPECT_TRUE(full_device ? S_ISLNK(kept.st_mode) : S_ISFIFO(kept.st_mode));
            EXPECT_EQ(entries_in(dir.path), 1u);
        }
}

} // namespace
