// The reload on a running dock, for every key of the table: the dock starts as a user starts it
// (the config file, then the options, through run_dock), the key changes in the file, a middle
// click reloads it, and the test looks at what the dock does: how often it reads its counters,
// its face and window, the commands its clicks run, its messages.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ratio>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/process_inputs.hpp"
#include "base/result.hpp"
#include "config/apply_options.hpp"
#include "config/config_keys.hpp"
#include "config/config_reader.hpp"
#include "config/settings.hpp"
#include "netstat/rate_sampler.hpp"
#include "render/face.hpp"
#include "render/font.hpp"
#include "render/framebuffer.hpp"
#include "support/dock_under_test.hpp"
#include "support/expected_config.hpp"
#include "support/fixture_sysfs.hpp"
#include "support/forked_dock.hpp"
#include "support/image_compare.hpp"
#include "support/key_samples.hpp"
#include "support/open_counter.hpp"
#include "support/print_settings.hpp"
#include "support/shared_x_server.hpp"
#include "support/spawned_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_font.hpp"
#include "support/x_probe.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The fixture interface: counters that never change, so the face shows the same speeds in
// every frame, and a counter file whose opens the test counts.
constexpr const char* INTERFACE = "wg0";

// The start-up values the dock starts from, none of them a default: a dock that took a
// start-up part from anywhere but this file would show it. The interval is long enough that
// the dock never samples again while a test watches. The font is given here, not as an option:
// options are laid over the file at every reload, so a font option would hide the file's.
std::map<std::string, std::string> start_lines() {
    return {
        {"interface", "interface = " + std::string(INTERFACE)},
        {"interval", "interval = 3600"},
        {"size", "size = 128"},
        {"font", "font = " + test_font_path()},
    };
}
constexpr std::uint16_t START_SIZE = 128;

bool same_face(const Framebuffer& a, const Framebuffer& b) {
    return differing_pixels(a, b, PixelBytes::colour) == 0;
}

// The start face as drawn in memory with the font: no speed yet, in the default look.
Framebuffer start_face_in(const std::string& font_path, const std::string& sys_root) {
    Result<FontFace> font = load_font(font_path, true, ProcessInputs {});
    if (!font)
        throw std::runtime_error(describe_fatal(font.error()));
    Framebuffer face = Framebuffer::create(START_SIZE, START_SIZE, true);
    draw_face(face, font.value(), LiveSettings {}, RateSampler::create(INTERFACE, sys_root));
    return face;
}

// One dock's walk step: what the test can see of it.
struct Walk {
    const XServer& server;
    xcb_connection_t* probe;
    xcb_window_t window;
    ForkedDock& dock;
    OpenCounter& counter_reads;
    std::string clicks_path;
    std::string err_path;
    std::size_t reads_before = 0;
    Framebuffer start_face = {};

    Framebuffer face() const { return screenshot(probe, window, START_SIZE, START_SIZE); }
    std::size_t counter_opens() {
        take_events(counter_reads);
        return counter_reads.opens;
    }
    std::size_t clicks(const std::string& line) const {
        return fs::exists(clicks_path) ? count_lines(read_file(clicks_path), line) : 0;
    }
    void close() {
        send_protocol_message(probe, window, intern(probe, "WM_DELETE_WINDOW"));
        eventually([&] { return dock.exited(); });
    }
};

// How the test sees one key's change on the running dock.
struct KeyStep {
    // The key's line in the changed file; CLICKS stands for the file a click command appends to.
    std::string changed_line;
    // Done once after the reload, before looking: a click, or closing the dock; none by default.
    std::function<void(Walk&)> act = {};
    // True when the dock shows the changed value.
    std::function<bool(Walk&)> shows;
    // How long a start-up key is watched for a change that must not come: only what shows
    // with time (a sampling period) needs more than one look.
    std::chrono::milliseconds watch = 0ms;
    // The change takes the middle button from the reload, so no later reload can follow.
    bool takes_middle_button = false;
    // The change shows only in a frame the dock draws. Such a step starts from a frame that a
    // reload drew: the first reload may share its pass with the Expose of the window's mapping,
    // which draws anyway, and would hide a reload that draws nothing.
    bool shows_in_a_frame = false;
};

std::function<void(Walk&)> clicking(int button) {
    return [button](Walk& walk) { click(walk.server, walk.window, 20, 20, button); };
}

// A step whose change shows as a colour on the face.
KeyStep showing(std::string changed_line, Rgb colour) {
    return {.changed_line = std::move(changed_line),
            .shows = [colour](Walk& walk) { return pixels_of(walk.face(), colour) > 0; },
            .shows_in_a_frame = true};
}

// The colour of the frame the dock starts with, when a step starts from a reload's frame; the
// reload takes it away. None of the steps shows it.
constexpr Rgb FIRST_FRAME_COLOUR {255, 255, 0};

// Every key of the table has its step here, by name; a key without one fails the walk.
std::map<std::string_view, KeyStep> key_steps() {
    return {
        {"interface",
         {.changed_line = "interface = lo",
          .shows = [](Walk& w) { return !same_face(w.face(), w.start_face); },
          .shows_in_a_frame = true}},
        {"interval",
         {.changed_line = "interval = 1",
          .shows = [](Walk& w) { return w.counter_opens() > w.reads_before; },
          .watch = 3000ms}},
        {"size",
         {.changed_line = "size = 64",
          .shows =
              [](Walk& w) {
                  const std::optional<Geometry> geometry = get_geometry(w.probe, w.window);
                  return geometry && geometry->width != START_SIZE;
              }}},
        // A real font that draws the face differently (checked before the walk), so that a dock
        // which drew with it would show it.
        {"font",
         {.changed_line = "font = " + second_test_font_path(),
          .shows = [](Walk& w) { return !same_face(w.face(), w.start_face); },
          .shows_in_a_frame = true}},
        {"theme", showing("theme = " + std::string(theme_table().front().name),
                          theme_table().front().color)},
        {"color", showing("color = 255, 0, 0", Rgb {255, 0, 0})},
        {"dim_color", showing("dim_color = 0, 0, 255", Rgb {0, 0, 255})},
        {"left_click",
         {.changed_line = "left_click = echo left >> CLICKS",
          .act = clicking(1),
          .shows = [](Walk& w) { return w.clicks("left") == 1; }}},
        {"middle_click",
         {.changed_line = "middle_click = echo middle >> CLICKS",
          .act = clicking(2),
          .shows = [](Walk& w) { return w.clicks("middle") == 1; },
          .takes_middle_button = true}},
        {"right_click",
         {.changed_line = "right_click = echo right >> CLICKS",
          .act = clicking(3),
          .shows = [](Walk& w) { return w.clicks("right") == 1; }}},
        // A dock that went to the background would leave its foreground process behind.
        {"background",
         {.changed_line = "background = true", .shows = [](Walk& w) { return w.dock.exited(); }}},
        // No message of a running dock depends on verbose: it says nothing it would not say
        // anyway.
        {"verbose",
         {.changed_line = "verbose = true",
          .shows =
              [](Walk& w) {
                  std::istringstream err(read_file(w.err_path));
                  for (std::string line; std::getline(err, line);)
                      if (!line.starts_with("wireGauge: interface ") &&
                          !line.starts_with("wireGauge: using font ") &&
                          !line.starts_with("wireGauge: running ") &&
                          !line.starts_with("wireGauge: wrote default config to ") &&
                          line != "wireGauge: config reloaded")
                          return true;
                  return false;
              }}},
        // Quiet keeps back every message after the reload, the last one ("exiting") included.
        {"quiet",
         {.changed_line = "quiet = true",
          .act = [](Walk& w) { w.close(); },
          .shows =
              [](Walk& w) {
                  const std::string err = read_file(w.err_path);
                  return w.dock.status == 0 &&
                         count_lines(err, "wireGauge: config reloaded") == 0 &&
                         count_lines(err, "wireGauge: exiting") == 0;
              }}},
    };
}

std::string with_clicks(std::string line, const std::string& clicks_path) {
    if (const std::size_t at = line.find("CLICKS"); at != std::string::npos)
        line.replace(at, 6, clicks_path);
    return line;
}

std::string file_text(const std::map<std::string, std::string>& lines) {
    std::string text;
    for (const auto& [key, line] : lines)
        text += line + "\n";
    return text;
}

// The gaps between readings, in the order they came.
std::string milliseconds_of(const std::vector<std::chrono::steady_clock::duration>& gaps) {
    std::string text;
    for (const auto gap : gaps)
        text += std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()) +
                " ms ";
    return text;
}

class ReloadWalk : public SharedXServerTest<ReloadWalk, ::testing::Test> {};

} // namespace

// For every key: a start-up key keeps its start value after the reload, a live key takes the
// new one at once, and a later reload with the file deleted writes the running settings (the
// last load and the options).
TEST_F(ReloadWalk, EveryKeyTakesEffectExactlyWhenLiveOnTheRunningDock) {
    const std::map<std::string, std::string> start = start_lines();
    const std::map<std::string_view, KeyStep> steps = key_steps();
    {
        TempDir sys;
        make_sysfs(sys.path, {INTERFACE});
        ASSERT_FALSE(same_face(start_face_in(test_font_path(), sys.path.string()),
                               start_face_in(second_test_font_path(), sys.path.string())))
            << "the font step needs a second font that draws the start face differently";
    }
    for (const ConfigKey& key : CONFIG_KEYS) {
        SCOPED_TRACE(key.name);
        const auto step = steps.find(key.name);
        ASSERT_NE(step, steps.end()) << "the walk has no step for the key " << key.name
                                     << ": say how a running dock shows its change";
        TempDir sys;
        make_sysfs(sys.path, {INTERFACE});
        TempDir home;
        const std::string path = config_file(home);
        const std::string clicks_path = home / "clicks";
        const std::string err_path = home / "dock.err";
        // No options: every start-up value comes from the file, so a reload could change each.
        const Arguments args = {"wireGauge"};
        const bool from_a_reload = step->second.shows_in_a_frame;
        write_file(path,
                   file_text(start) +
                       (from_a_reload ? "color = " + format_rgb(FIRST_FRAME_COLOUR) + "\n" : ""));
        OpenCounter counter_reads(counter_file(sys.path, INTERFACE, "rx_bytes"), IN_OPEN);
        OpenCounter config_reads(fs::path(path).parent_path().string(), IN_CLOSE_NOWRITE);
        ForkedDock dock(args,
                        {.home = home.path.string(),
                         .display = server->display(),
                         .proc_root = "/proc",
                         .sys_root = sys.path.string()},
                        err_path);
        const xcb_window_t window = wait_for_dock_window(probe.get());
        ASSERT_NE(window, XCB_NONE) << read_file(err_path);
        Walk walk {.server = *server,
                   .probe = probe.get(),
                   .window = window,
                   .dock = dock,
                   .counter_reads = counter_reads,
                   .clicks_path = clicks_path,
                   .err_path = err_path};
        // Each reload is seen as the dock's reading of the file, whatever quiet keeps back.
        const auto reload = [&] {
            take_events(config_reads, "config");
            const std::size_t before = config_reads.closes_unwritten;
            click(*server, window, 20, 20, 2);
            return eventually([&] {
                take_events(config_reads, "config");
                return config_reads.closes_unwritten > before;
            });
        };
        // A frame is in place once its corner has the bevel's colour; the last one seen is the
        // start face.
        const auto frame_in_place = [&] {
            walk.start_face = walk.face();
            return !walk.start_face.pixels.empty() &&
                   pixel_at(walk.start_face, 0, 0) == DEFAULT_THEME.bevel.top_left_outer;
        };
        ASSERT_TRUE(eventually(frame_in_place)) << read_file(err_path);
        if (from_a_reload) {
            write_file(path, file_text(start));
            ASSERT_TRUE(reload()) << read_file(err_path);
            ASSERT_TRUE(eventually([&] {
                return frame_in_place() && pixels_of(walk.start_face, FIRST_FRAME_COLOUR) == 0;
            })) << "a reload draws its frame at once";
        }
        walk.reads_before = walk.counter_opens();
        ASSERT_FALSE(step->second.shows(walk)) << "the start already shows the change";

        std::map<std::string, std::string> changed = start;
        changed[std::string(key.name)] = with_clicks(step->second.changed_line, clicks_path);
        write_file(path, file_text(changed));
        Settings running = load_config(path);
        apply_options(running, args);
        ASSERT_TRUE(reload()) << read_file(err_path);

        if (!step->second.takes_middle_button) {
            fs::remove(path);
            ASSERT_TRUE(reload()) << read_file(err_path);
            EXPECT_EQ(load_config(path), running)
                << "the config a later reload writes: " << read_file(path);
        }

        walk.reads_before = walk.counter_opens();
        if (step->second.act)
            step->second.act(walk);
        if (is_live(key))
            EXPECT_TRUE(eventually([&] { return step->second.shows(walk); }))
                << "a live key takes its new value at once";
        else
            EXPECT_FALSE(eventually([&] { return step->second.shows(walk); }, step->second.watch))
                << "a start-up key keeps its start value";
        if (!dock.exited())
            walk.close();
        EXPECT_EQ(dock.status, 0) << read_file(err_path);
    }
}

// The configured interval is the dock's sampling period: each reading of the counters comes the
// interval after the one before, at the first pass of the loop (every 200 ms) that finds the
// interval over, never sooner and not a second later.
TEST_F(ReloadWalk, TheDockReadsItsCountersOnceEveryInterval) {
    constexpr auto PASS = 200ms;
    // How far the test's own view of a reading may be off on a busy machine, where the kernel
    // wakes it late for a reading: well under the second by which a dock reading at half the
    // interval would come early.
    constexpr auto JITTER = 400ms;
    // What a busy machine may add to a pass, still well under the second that a dock reading a
    // second late would add.
    constexpr auto BUSY = 500ms;
    constexpr std::size_t GAPS = 3;
    const struct {
        std::string config;
        std::chrono::seconds interval;
    } cases[] = {
        {.config = "", .interval = 2s}, // the default
        {.config = "interval = 3\n", .interval = 3s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("every " + std::to_string(c.interval.count()) + " s");
        TempDir sys;
        make_sysfs(sys.path, {INTERFACE});
        TempDir home;
        write_file(config_file(home), c.config);
        OpenCounter counter_reads(counter_file(sys.path, INTERFACE, "rx_bytes"), IN_OPEN);
        ForkedDock dock({"wireGauge", "--interface", INTERFACE, "--font", test_font_path()},
                        {.home = home.path.string(),
                         .display = server->display(),
                         .proc_root = "/proc",
                         .sys_root = sys.path.string()},
                        home / "dock.err");
        const xcb_window_t window = wait_for_dock_window(probe.get());
        ASSERT_NE(window, XCB_NONE) << read_file(home / "dock.err");

        take_events(counter_reads); // the readings at start-up
        using Clock = std::chrono::steady_clock;
        std::vector<Clock::time_point> reads;
        while (reads.size() <= GAPS && wait_for_open(counter_reads, DEFAULT_WAIT))
            reads.push_back(Clock::now());
        ASSERT_EQ(reads.size(), GAPS + 1) << "readings seen";
        std::vector<Clock::duration> gaps;
        for (std::size_t i = 1; i < reads.size(); ++i)
            gaps.push_back(reads[i] - reads[i - 1]);
        // A late pass of the dock, or a late wake-up of the test, moves one reading and so two
        // gaps; the middle of the sorted gaps is the period the dock keeps.
        std::vector<Clock::duration> sorted = gaps;
        std::sort(sorted.begin(), sorted.end());
        const Clock::duration period = sorted[GAPS / 2];
        EXPECT_GE(period, c.interval - JITTER) << milliseconds_of(gaps);
        EXPECT_LE(period, c.interval + PASS + BUSY) << milliseconds_of(gaps);

        send_protocol_message(probe.get(), window, intern(probe.get(), "WM_DELETE_WINDOW"));
        EXPECT_TRUE(eventually([&] { return dock.exited(); }));
        EXPECT_EQ(dock.status, 0);
    }
}
