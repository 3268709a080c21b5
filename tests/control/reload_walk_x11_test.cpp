// The reload on a running dock, for every key of the table: the dock starts as a user starts it
// (the config file, then the options, through run_dock), the key changes in the file, a middle
// click reloads it, and the test looks at what the dock does: how often it reads its counters,
// its face and window, the commands its clicks run, its messages.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/descriptors.hpp"
#include "base/error.hpp"
#include "base/process_inputs.hpp"
#include "config/apply_options.hpp"
#include "config/config_keys.hpp"
#include "config/config_reader.hpp"
#include "config/settings.hpp"
#include "control/run_dock.hpp"
#include "render/framebuffer.hpp"
#include "support/child_process.hpp"
#include "support/dock_under_test.hpp"
#include "support/expected_config.hpp"
#include "support/key_samples.hpp"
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
// the dock never samples again while a test watches.
const std::map<std::string, std::string> START_LINES = {
    {"interface", "interface = " + std::string(INTERFACE)},
    {"interval", "interval = 3600"},
    {"size", "size = 128"},
};
constexpr std::uint16_t START_SIZE = 128;

// Counts the opens of one file through inotify; the test reads the events as they come.
struct OpenCounter {
    UniqueFd fd;
    std::size_t opens = 0;
    std::size_t closes_unwritten = 0;

    OpenCounter(const std::string& path, std::uint32_t mask)
        : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (!fd || ::inotify_add_watch(fd.get(), path.c_str(), mask) < 0)
            throw std::runtime_error("cannot watch " + path);
    }
    // Takes in the events so far; only_name keeps those of one file of a watched folder.
    void update(std::string_view only_name = {}) {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(fd.get(), buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (!only_name.empty() && (event->len == 0 || only_name != event->name))
                    continue;
                opens += (event->mask & IN_OPEN) != 0;
                closes_unwritten += (event->mask & IN_CLOSE_NOWRITE) != 0;
            }
    }
};

// A sysfs of one interface whose counters stay at zero.
struct FixtureSysfs {
    TempDir root;
    std::string rx_bytes;
    FixtureSysfs() {
        const std::string statistics =
            root / ("class/net/" + std::string(INTERFACE) + "/statistics");
        write_file(statistics + "/rx_bytes", "0\n");
        write_file(statistics + "/tx_bytes", "0\n");
        rx_bytes = statistics + "/rx_bytes";
    }
};

// The dock as main runs it, in a forked copy of the test: the config file, then the options,
// then run_dock with sysfs at the fixture. Its standard error goes to a file; it is stopped
// with everything it started when the test is done.
struct ForkedDock {
    pid_t pid = -1;
    std::optional<int> status;

    ForkedDock(const Arguments& args, const ProcessInputs& inputs, const std::string& err_path) {
        const UniqueFd err(
            ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("fork failed");
        if (pid > 0)
            return;
        enter_test_child(parent, -1, err.get());
        Settings settings = load_config(config_path(inputs.home));
        apply_options(settings, args);
        const Result<int> ran = run_dock(std::move(settings), args, inputs);
        if (!ran)
            print_err("Error: " + describe_fatal(ran.error()) + "\n");
        ::_exit(ran ? ran.value() : 1);
    }
    ~ForkedDock() {
        if (!status)
            stop_process_group(pid);
    }
    ForkedDock(const ForkedDock&) = delete;
    ForkedDock& operator=(const ForkedDock&) = delete;

    bool exited() {
        if (!status)
            status = reap(pid);
        return status.has_value();
    }
};

bool same_face(const Framebuffer& a, const Framebuffer& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

bool shows_colour(const Framebuffer& image, Rgb colour) {
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            if (pixel_at(image, x, y) == colour)
                return true;
    return false;
}

// One dock's walk step: what the test can see of it.
struct Walk {
    const XServer& server;
    xcb_connection_t* probe;
    xcb_window_t window;
    ForkedDock& dock;
    OpenCounter& counter_reads;
    std::size_t reads_before = 0;
    Framebuffer start_face;
    std::string clicks_path;
    std::string err_path;

    Framebuffer face() const { return screenshot(probe, window, START_SIZE, START_SIZE); }
    std::size_t counter_opens() {
        counter_reads.update();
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
    // Done once after the reload, before looking: a click, or closing the dock.
    std::function<void(Walk&)> act;
    // True when the dock shows the changed value.
    std::function<bool(Walk&)> shows;
    // How long a start-up key is watched for a change that must not come: only what shows
    // with time (a sampling period) needs more than one look.
    std::chrono::milliseconds watch = 0ms;
    // The change takes the middle button from the reload, so no later reload can follow.
    bool takes_middle_button = false;
};

std::function<void(Walk&)> clicking(int button) {
    return [button](Walk& walk) { click(walk.server, walk.window, 20, 20, button); };
}

std::function<bool(Walk&)> showing(Rgb colour) {
    return [colour](Walk& walk) { return shows_colour(walk.face(), colour); };
}

// Every key of the table has its step here, by name; a key without one fails the walk.
const std::map<std::string_view, KeyStep> STEPS = {
    {"interface",
     {"interface = lo", {}, [](Walk& w) { return !same_face(w.face(), w.start_face); }}},
    {"interval",
     {"interval = 1", {}, [](Walk& w) { return w.counter_opens() > w.reads_before; }, 3000ms}},
    {"size",
     {"size = 64",
      {},
      [](Walk& w) {
          const std::optional<Geometry> geometry = get_geometry(w.probe, w.window);
          return geometry && geometry->width != START_SIZE;
      }}},
    {"font",
     {"font = /nonexistent/font.ttf",
      {},
      [](Walk& w) { return !same_face(w.face(), w.start_face); }}},
    {"theme",
     {"theme = " + std::string(theme_table().front().name),
      {},
      [](Walk& w) { return shows_colour(w.face(), theme_table().front().color); }}},
    {"color", {"color = 255, 0, 0", {}, showing(Rgb {255, 0, 0})}},
    {"dim_color", {"dim_color = 0, 0, 255", {}, showing(Rgb {0, 0, 255})}},
    {"left_click",
     {"left_click = echo left >> CLICKS", clicking(1),
      [](Walk& w) { return w.clicks("left") == 1; }}},
    {"middle_click",
     {"middle_click = echo middle >> CLICKS", clicking(2),
      [](Walk& w) { return w.clicks("middle") == 1; }, 0ms, true}},
    {"right_click",
     {"right_click = echo right >> CLICKS", clicking(3),
      [](Walk& w) { return w.clicks("right") == 1; }}},
    // A dock that went to the background would leave its foreground process behind.
    {"background", {"background = true", {}, [](Walk& w) { return w.dock.exited(); }}},
    // No message of a running dock depends on verbose: it says nothing it would not say anyway.
    {"verbose",
     {"verbose = true",
      {},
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
     {"quiet = true", [](Walk& w) { w.close(); },
      [](Walk& w) {
          const std::string err = read_file(w.err_path);
          return w.dock.status == 0 && count_lines(err, "wireGauge: config reloaded") == 0 &&
                 count_lines(err, "wireGauge: exiting") == 0;
      }}},
};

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

class ReloadWalk : public SharedXServerTest<ReloadWalk, ::testing::Test> {};

} // namespace

// For every key: a start-up key keeps its start value after the reload, a live key takes the
// new one at once, and a later reload with the file deleted writes the running settings (the
// last load and the options).
TEST_F(ReloadWalk, EveryKeyTakesEffectExactlyWhenLiveOnTheRunningDock) {
    for (const ConfigKey& key : CONFIG_KEYS) {
        SCOPED_TRACE(key.name);
        const auto step = STEPS.find(key.name);
        ASSERT_NE(step, STEPS.end()) << "the walk has no step for the key " << key.name
                                     << ": say how a running dock shows its change";
        FixtureSysfs sys;
        TempDir home;
        const std::string path = config_file(home);
        const std::string clicks_path = home / "clicks";
        const std::string err_path = home / "dock.err";
        const Arguments args = {"wireGauge", "--font", test_font_path()};
        write_file(path, file_text(START_LINES));
        OpenCounter counter_reads(sys.rx_bytes, IN_OPEN);
        OpenCounter config_reads(fs::path(path).parent_path().string(), IN_CLOSE_NOWRITE);
        ForkedDock dock(args,
                        {.home = home.path.string(),
                         .display = server->display(),
                         .proc_root = "/proc",
                         .sys_root = sys.root.path.string()},
                        err_path);
        const xcb_window_t window = wait_for_dock_window(probe.get());
        ASSERT_NE(window, XCB_NONE) << read_file(err_path);
        Walk walk {*server, probe.get(), window, dock, counter_reads, 0, {}, clicks_path, err_path};
        // The first frame is in place once its frame's corner has the bevel's colour.
        ASSERT_TRUE(eventually([&] {
            walk.start_face = walk.face();
            return !walk.start_face.pixels.empty() &&
                   pixel_at(walk.start_face, 0, 0) == DEFAULT_THEME.bevel.top_left_outer;
        })) << read_file(err_path);
        walk.reads_before = walk.counter_opens();
        ASSERT_FALSE(step->second.shows(walk)) << "the start already shows the change";

        // Each reload is seen as the dock's reading of the file, whatever quiet keeps back.
        const auto reload = [&] {
            config_reads.update("config");
            const std::size_t before = config_reads.closes_unwritten;
            click(*server, window, 20, 20, 2);
            return eventually([&] {
                config_reads.update("config");
                return config_reads.closes_unwritten > before;
            });
        };
        std::map<std::string, std::string> changed = START_LINES;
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

// The configured interval sets how often the running dock reads its counters: with a period of
// one second it reads again and again, never twice within one period.
TEST_F(ReloadWalk, TheConfiguredIntervalSetsHowOftenTheDockReadsItsCounters) {
    FixtureSysfs sys;
    TempDir home;
    write_file(config_file(home), "interval = 1\n");
    OpenCounter counter_reads(sys.rx_bytes, IN_OPEN);
    ForkedDock dock({"wireGauge", "--interface", INTERFACE, "--font", test_font_path()},
                    {.home = home.path.string(),
                     .display = server->display(),
                     .proc_root = "/proc",
                     .sys_root = sys.root.path.string()},
                    home / "dock.err");
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE) << read_file(home / "dock.err");

    counter_reads.update(); // the first reading, at start-up
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> reads;
    ASSERT_TRUE(eventually([&] {
        const std::size_t before = counter_reads.opens;
        counter_reads.update();
        if (counter_reads.opens > before)
            reads.push_back(Clock::now());
        return reads.size() == 4;
    })) << reads.size()
        << " reads";
    // A dock that sampled every pass (200 ms) would read several times within a second; the
    // margin under one second is for the test's own delay in seeing a read.
    for (std::size_t i = 1; i < reads.size(); ++i)
        EXPECT_GE(reads[i] - reads[i - 1], 500ms) << "read " << i;
    send_protocol_message(probe.get(), window, intern(probe.get(), "WM_DELETE_WINDOW"));
    EXPECT_TRUE(eventually([&] { return dock.exited(); }));
    EXPECT_EQ(dock.status, 0);
}
