// A long run of the built dock under load: loopback traffic, left clicks that run a command,
// middle clicks that reload a config rewritten meanwhile, and Expose storms, then the window
// manager's close request. The run passes when the dock ends with status 0, no finished command
// is left unreaped and the open descriptors have not grown; in a build with AddressSanitizer and
// UndefinedBehaviorSanitizer, when the sanitizers report nothing (no leak either), and in a
// build without them, when the resident memory stays flat once warmed up. The sanitizers'
// runtime keeps growing memory of its own for a while (GCC 14's grows by megabytes in 20 s,
// mostly the table of allocation stacks it records), so the resident memory tells about the
// dock only without it.
//
//   soak_dock [SECONDS [BINARY]]    (defaults: 600, the wireGauge of this build)
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <netinet/in.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "support/dock_under_test.hpp"
#include "support/process_files.hpp"
#include "support/spawned_program.hpp"
#include "support/temp_dir.hpp"
#include "support/x_probe.hpp"
#include "support/x_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Resident memory may wobble by a few allocator pages once warm; more than this is growth.
constexpr long RSS_ALLOWANCE_KB = 256;
constexpr int LEFT_CLICKS_PER_ROUND = 10;
constexpr int EXPOSE_EVENTS_PER_ROUND = 30;
constexpr int COVERS_PER_ROUND = 10;
// Loopback traffic: one datagram of this size per pass, to a port nobody listens on.
constexpr std::size_t DATAGRAM_BYTES = 1400;

std::size_t open_descriptors(pid_t pid) {
    std::error_code ignored;
    const std::filesystem::directory_iterator fds("/proc/" + std::to_string(pid) + "/fd", ignored);
    return static_cast<std::size_t>(std::distance(fds, std::filesystem::directory_iterator {}));
}

long resident_kb(pid_t pid) {
    std::istringstream status(
        read_process_file("/proc/" + std::to_string(pid) + "/status").value_or(std::string()));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

bool is_zombie(pid_t pid) {
    const std::string text =
        read_process_file("/proc/" + std::to_string(pid) + "/stat").value_or(std::string());
    const std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

std::size_t zombie_children(pid_t pid) {
    const std::vector<pid_t> children = children_of_process(pid);
    return static_cast<std::size_t>(std::count_if(children.begin(), children.end(), is_zombie));
}

// Expose events as the server would send them, count 0 last, straight to the dock window.
void send_exposes(xcb_connection_t* x, xcb_window_t window, int count) {
    for (int left = count - 1; left >= 0; --left) {
        xcb_expose_event_t expose {};
        expose.response_type = XCB_EXPOSE;
        expose.window = window;
        expose.width = 8;
        expose.height = 8;
        expose.count = static_cast<std::uint16_t>(left % 3);
        xcb_send_event(x, 0, window, XCB_EVENT_MASK_EXPOSURE,
                       reinterpret_cast<const char*>(&expose));
    }
    xcb_flush(x);
}

// A window of our own mapped over the dock and taken away again: the server exposes the dock
// each time.
xcb_window_t create_cover(xcb_connection_t* x, xcb_window_t dock) {
    const xcb_window_t root = root_window(x);
    auto* place =
        xcb_translate_coordinates_reply(x, xcb_translate_coordinates(x, dock, root, 0, 0), nullptr);
    const std::int16_t left = place ? place->dst_x : 0;
    const std::int16_t top = place ? place->dst_y : 0;
    free(place);
    const xcb_window_t cover = xcb_generate_id(x);
    const std::uint32_t values[] = {0x00ff00ff, 1};
    xcb_create_window(x, XCB_COPY_FROM_PARENT, cover, root, left, top, 40, 40, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    return cover;
}

void cover_and_uncover(xcb_connection_t* x, xcb_window_t cover, int times) {
    for (int i = 0; i < times; ++i) {
        xcb_map_window(x, cover);
        xcb_unmap_window(x, cover);
    }
    xcb_flush(x);
}

std::string config_text(const std::string& clicks_file, int round) {
    // Each rewrite changes the colour, so every reload has something to redraw.
    return "# rewritten by the soak, round " + std::to_string(round) + "\n" +
           "color = " + std::to_string(round % 256) + ", 200, " +
           std::to_string(255 - round % 256) + "\n" + "left_click = printf x >> '" + clicks_file +
           "'\n";
}

struct Figures {
    std::size_t left_clicks = 0;
    std::size_t middle_clicks = 0;
    std::size_t expose_events = 0;
    std::size_t covers = 0;
    std::size_t traffic_bytes = 0;
    std::size_t fds_start = 0;
    std::size_t fds_end = 0;
    long rss_start_kb = 0;
    long rss_warm_kb = -1;
    long rss_highest_after_warm_kb = 0;
    long rss_end_kb = 0;
    std::size_t zombies = 0;
};

int soak(int seconds, const std::string& binary) {
    const Clock::duration length = std::chrono::seconds(seconds);
    // A real run settles for a minute; a short one for the first half of its time.
    const Clock::duration warm_up = seconds >= 120 ? Clock::duration(60s) : length / 2;

    XServer server;
    server.start_fluxbox();
    XConnection probe = connect_or_throw(server.display());
    TempDir home;
    TempDir logs;
    const std::string clicks_file = home / "clicks";
    write_file(config_file(home), config_text(clicks_file, 0));

    ProgramRun run = dock_program(server, home);
    run.program = binary;
    // Freed memory goes back to the allocator at once: a quarantine of freed blocks would fill
    // for minutes and look like growth in the resident memory.
    run.env["ASAN_OPTIONS"] =
        "detect_leaks=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
        ":log_path=" +
        (logs / "sanitizer");
    run.env["UBSAN_OPTIONS"] =
        "halt_on_error=1:print_stacktrace=1:log_path=" + (logs / "sanitizer");
    SpawnedProgram dock(run);
    const xcb_window_t window = wait_for_dock_window(probe.get());
    if (window == XCB_NONE) {
        std::cerr << "soak: FAIL: the dock window did not appear\n" << dock.err;
        return 1;
    }
    const xcb_window_t cover = create_cover(probe.get(), window);

    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(9); // discard
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string payload(DATAGRAM_BYTES, 'w');

    Figures figures;
    dock.wait_until([] { return false; }, 1s); // start-up and the first frame are over
    figures.fds_start = open_descriptors(dock.pid);
    figures.rss_start_kb = resident_kb(dock.pid);

    const Clock::time_point start = Clock::now();
    int round = 0;
    while (Clock::now() - start < length && !dock.status) {
        ++round;
        // Rewrite the config while clicks are on their way, then reload it.
        write_file(config_file(home), config_text(clicks_file, round));
        click(server, window, 10, 10, 1, LEFT_CLICKS_PER_ROUND);
        figures.left_clicks += LEFT_CLICKS_PER_ROUND;
        click(server, window, 20, 20, 2);
        figures.middle_clicks += 1;
        send_exposes(probe.get(), window, EXPOSE_EVENTS_PER_ROUND);
        figures.expose_events += EXPOSE_EVENTS_PER_ROUND;
        cover_and_uncover(probe.get(), cover, COVERS_PER_ROUND);
        figures.covers += COVERS_PER_ROUND;
        // Traffic and a pause that also collects the dock's output.
        for (int pass = 0; pass < 5; ++pass) {
            if (sendto(sender, payload.data(), payload.size(), 0,
                       reinterpret_cast<const sockaddr*>(&target), sizeof target) > 0)
                figures.traffic_bytes += payload.size();
            dock.wait_until([] { return false; }, 100ms);
        }
        const long rss = resident_kb(dock.pid);
        if (Clock::now() - start >= warm_up) {
            if (figures.rss_warm_kb < 0)
                figures.rss_warm_kb = rss;
            figures.rss_highest_after_warm_kb = std::max(figures.rss_highest_after_warm_kb, rss);
        }
    }
    close(sender);

    // Every command has finished once the dock has no running child left; a finished one the
    // dock failed to reap stays as a zombie.
    eventually([&] { return children_of_process(dock.pid).empty(); }, 5s);
    figures.zombies = zombie_children(dock.pid);
    figures.fds_end = open_descriptors(dock.pid);
    figures.rss_end_kb = resident_kb(dock.pid);
    const bool ran_through = !dock.status;

    send_protocol_message(probe.get(), window, intern(probe.get(), "WM_DELETE_WINDOW"));
    const std::optional<int> status = dock.wait_exit(60s); // the leak check runs at exit
    std::string reports;
    for (const auto& entry : std::filesystem::directory_iterator(logs.path))
        reports += read_file(entry.path());
    const std::size_t commands_run =
        std::filesystem::exists(clicks_file) ? read_file(clicks_file).size() : 0;
    const std::size_t reloads = count_lines(dock.err, "wireGauge: config reloaded");

    std::cout << "soak: " << seconds << " s on display " << server.display() << ", "
              << figures.left_clicks << " left clicks (" << commands_run << " commands ran), "
              << figures.middle_clicks << " middle clicks (" << reloads << " reloads), "
              << figures.expose_events << " Expose events sent, " << figures.covers
              << " times covered, " << figures.traffic_bytes << " bytes of loopback traffic\n"
              << "  open descriptors: " << figures.fds_start << " at start, " << figures.fds_end
              << " at the end\n"
              << "  resident memory:  " << figures.rss_start_kb << " kB at start, "
              << figures.rss_warm_kb << " kB after warm-up, highest later "
              << figures.rss_highest_after_warm_kb << " kB, " << figures.rss_end_kb
              << " kB at the end"
              << (WIREGAUGE_SANITIZED ? " (judged in the build without the sanitizers)" : "")
              << "\n"
              << "  zombie children:  " << figures.zombies << "\n"
              << "  exit status:      " << (status ? std::to_string(*status) : "still running")
              << "\n"
              << "  sanitizer report: " << (reports.empty() ? "none" : "see below") << "\n";

    std::vector<std::string> failures;
    if (!ran_through)
        failures.push_back("the dock ended during the soak (status " +
                           std::to_string(*dock.status) + ")");
    if (status != 0)
        failures.push_back("the dock did not end with status 0 after WM_DELETE_WINDOW");
    if (!reports.empty())
        failures.push_back("the sanitizers reported:\n" + reports);
    if (figures.zombies != 0)
        failures.push_back("finished click commands were left unreaped");
    if (figures.fds_end > figures.fds_start)
        failures.push_back("open descriptors grew");
    if (!WIREGAUGE_SANITIZED &&
        figures.rss_highest_after_warm_kb - figures.rss_warm_kb > RSS_ALLOWANCE_KB)
        failures.push_back("resident memory grew by more than " + std::to_string(RSS_ALLOWANCE_KB) +
                           " kB after warm-up");
    if (commands_run != figures.left_clicks)
        failures.push_back("not every left click ran its command");
    if (reloads != figures.middle_clicks)
        failures.push_back("not every middle click reloaded the config");
    if (dock.err.find("Error: ") != std::string::npos)
        failures.push_back("the dock reported an error:\n" + dock.err);
    for (const std::string& failure : failures)
        std::cout << "soak: FAIL: " << failure << "\n";
    if (failures.empty())
        std::cout << "soak: pass\n";
    return failures.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 600;
    if (argc > 3 || (argc >= 2 && (seconds = std::atoi(argv[1])) <= 0)) {
        std::cerr << "usage: soak_dock [SECONDS [BINARY]]  (a positive number of seconds, 600 by "
                     "default; the wireGauge of this build by default)\n";
        return 2;
    }
    try {
        return soak(seconds, argc == 3 ? argv[2] : WIREGAUGE_BINARY);
    } catch (const std::exception& error) {
        std::cerr << "soak: FAIL: " << error.what() << "\n";
        return 1;
    }
}
