// scripts/run_headless where there is no display: the dock in a private Xvfb and Fluxbox with
// loopback traffic, its screenshot, and nothing left running afterwards, however the run ends.
#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "control/options.hpp"
#include "render/face.hpp"
#include "render/render_fixtures.hpp"
#include "support/png_reader.hpp"
#include "support/process_files.hpp"
#include "support/spawned_program.hpp"
#include "support/temp_dir.hpp"

namespace {

const std::string RUN_HEADLESS = std::string(WIREGAUGE_SOURCE_DIR) + "/scripts/run_headless";
constexpr const char* TAG_VARIABLE = "WIREGAUGE_HEADLESS_TEST";
constexpr int BEVEL_RINGS = 4;

// Whether the NUL-separated entries of an environ file hold the entry.
bool holds_entry(const std::string& environ, const std::string& entry) {
    std::size_t start = 0;
    for (std::size_t end; (end = environ.find('\0', start)) != std::string::npos; start = end + 1)
        if (environ.compare(start, end - start, entry) == 0)
            return true;
    return false;
}

// Every process started by the run inherits its environment, so a process still carrying the
// run's tag is one the script failed to stop. A process that ends while it is looked at
// carries nothing.
std::vector<std::string> tagged_processes(const std::string& tag) {
    const std::string entry = std::string(TAG_VARIABLE) + "=" + tag;
    std::vector<std::string> found;
    std::error_code ignored;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::optional<std::string> environ = read_process_file(process.path() / "environ");
        if (!environ || !holds_entry(*environ, entry))
            continue;
        if (const std::optional<std::string> name = read_process_file(process.path() / "comm"))
            found.push_back(process.path().filename().string() + " " + *name);
    }
    return found;
}

bool tagged_dock_running(const std::string& tag) {
    for (const std::string& process : tagged_processes(tag))
        if (process.find(" wireGauge") != std::string::npos)
            return true;
    return false;
}

// A run as on a machine without a display: no DISPLAY, no X authority, a HOME of its own.
ProgramRun headless_run(const TempDir& dir, const std::vector<std::string>& options) {
    ProgramRun run;
    run.program = RUN_HEADLESS;
    run.args = {WIREGAUGE_BUILD_DIR, dir / "shot.png"};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.env = {{"DISPLAY", std::nullopt},
               {"XAUTHORITY", std::nullopt},
               {"HOME", dir / "home"},
               {TAG_VARIABLE, dir.path.filename().string()}};
    return run;
}

// The dock's face as it draws it for these options; only its bevel does not depend on the
// speeds and the interface, so only the bevel is looked for in the screenshot.
Framebuffer expected_face(const Settings& settings) {
    const FontFace font = load_dejavu_mono();
    Framebuffer face = Framebuffer::create(static_cast<std::uint32_t>(settings.startup.size),
                                           static_cast<std::uint32_t>(settings.startup.size), true);
    draw_face(face, font, settings.live, RateSampler {});
    return face;
}

bool bevel_at(const RgbImage& shot, const Framebuffer& face, std::uint32_t left,
              std::uint32_t top) {
    const auto size = face.width;
    for (std::uint32_t ring = 0; ring < BEVEL_RINGS; ++ring)
        for (std::uint32_t i = ring; i < size - ring; ++i) {
            const std::uint32_t far = size - 1 - ring;
            const std::pair<std::uint32_t, std::uint32_t> points[] = {
                {i, ring}, {ring, i}, {i, far}, {far, i}};
            for (const auto& [x, y] : points)
                if (shot.at(left + x, top + y) != pixel_at(face, x, y))
                    return false;
        }
    return true;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> find_dock(const RgbImage& shot,
                                                                 const Framebuffer& face) {
    for (std::uint32_t y = 0; y + face.height <= shot.height; ++y)
        for (std::uint32_t x = 0; x + face.width <= shot.width; ++x)
            if (bevel_at(shot, face, x, y))
                return std::pair {x, y};
    return std::nullopt;
}

// A speed of zero is drawn in the dim colour, and no smoothed edge of it can be brighter than
// that colour; any traffic draws the download value right of "DN" in the brighter main colour.
bool shows_download_speed(const RgbImage& shot, std::uint32_t left, std::uint32_t top,
                          const Settings& settings) {
    const auto size = static_cast<std::uint32_t>(settings.startup.size);
    const Rgb dim = settings.live.dim_color;
    for (std::uint32_t y = top + size * 38 / 128; y < top + size * 60 / 128; ++y)
        for (std::uint32_t x = left + size / 2; x < left + size - BEVEL_RINGS; ++x) {
            const Rgb pixel = shot.at(x, y);
            if (pixel.red > dim.red || pixel.green > dim.green || pixel.blue > dim.blue)
                return true;
        }
    return false;
}

struct ShotCase {
    const char* name;
    std::vector<std::string> options;
};

void PrintTo(const ShotCase& shot_case, std::ostream* out) {
    *out << shot_case.name;
}

class RunHeadless : public ::testing::TestWithParam<ShotCase> {};

TEST_P(RunHeadless, SavesAScreenshotOfTheDockWithLiveSpeeds) {
    TempDir dir;
    const ProgramResult result = run_program(headless_run(dir, GetParam().options));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, dir / "shot.png" + "\n");
    const std::string tag = dir.path.filename().string();
    // A dock in the background has left the script's process groups; the script still stops
    // it before the X server, so it neither outlives the run nor reports a lost connection.
    EXPECT_FALSE(tagged_dock_running(tag)) << ::testing::PrintToString(tagged_processes(tag));
    EXPECT_EQ(result.err.find("X server"), std::string::npos) << result.err;
    EXPECT_TRUE(eventually([&] { return tagged_processes(tag).empty(); }))
        << ::testing::PrintToString(tagged_processes(tag));

    std::string error;
    const std::optional<RgbImage> shot = decode_png(read_file(dir / "shot.png"), error);
    ASSERT_TRUE(shot) << error;

    // The settings the dock built from the same options (no config file in the run's HOME).
    Arguments args = {"wireGauge"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    Settings settings;
    apply_options(settings, args);
    const auto dock = find_dock(*shot, expected_face(settings));
    ASSERT_TRUE(dock) << "no " << settings.startup.size << " pixel dock with its bevel in the "
                      << shot->width << "x" << shot->height << " screenshot";
    EXPECT_TRUE(shows_download_speed(*shot, dock->first, dock->second, settings));
}

INSTANTIATE_TEST_SUITE_P(
    Docks, RunHeadless,
    ::testing::Values(ShotCase {"default", {}},
                      ShotCase {"small_zenburn", {"--size", "64", "--theme", "zenburn"}},
                      ShotCase {"background", {"--background", "--size", "128"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunHeadlessEnds, ReportsADockThatCannotStartAndStopsTheRest) {
    TempDir dir;
    const ProgramResult result =
        run_program(headless_run(dir, {"--interface", "no-such-interface0"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("run_headless: wireGauge ended with status 1 before it showed"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(tagged_processes(dir.path.filename().string()), std::vector<std::string> {});
}

TEST(RunHeadlessEnds, StopsEverythingWhenInterrupted) {
    for (const auto& [signal, status] : {std::pair {SIGTERM, 143}, std::pair {SIGINT, 130}}) {
        TempDir dir;
        const std::string tag = dir.path.filename().string();
        SpawnedProgram run(headless_run(dir, {}));
        ASSERT_TRUE(eventually([&] { return tagged_dock_running(tag); })) << run.err;
        // Ctrl-C reaches the terminal's whole foreground group, the command the script is
        // waiting for included; a kill names the script alone. (Given to the shell alone, an
        // interrupt that lands while it starts a command is now and then lost by bash itself.)
        kill(signal == SIGINT ? -run.pid : run.pid, signal);
        EXPECT_EQ(run.wait_exit(), status) << "signal " << signal << ": " << run.err;
        EXPECT_TRUE(eventually([&] { return tagged_processes(tag).empty(); }))
            << "signal " << signal
            << " left running: " << ::testing::PrintToString(tagged_processes(tag));
        EXPECT_FALSE(std::filesystem::exists(dir / "shot.png"));
    }
}

} // namespace
