// A private X server for tests: Xvfb on a free display, optionally managed by Fluxbox, and
// stopped with everything it started when the test is done.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.hpp"

// One entry of an X authority file, in the file's format: a big-endian 16-bit family, then
// each field as a big-endian 16-bit length followed by its bytes.
std::string authority_entry(std::uint16_t family, const std::string& address,
                            const std::string& number, const std::string& name,
                            const std::string& data);

// Writes an authority file: first, then entries that fit no display (they name no protocol)
// filling at least padding bytes, then last. The filler is holes but for each entry's first 10
// bytes, so that a file of hundreds of megabytes costs little disk and time.
void write_padded_authority_file(const std::string& path, const std::string& first,
                                 std::uint64_t padding, const std::string& last);

// Where a test's servers start looking for a free display: above a desktop's own displays.
inline constexpr int FIRST_TEST_DISPLAY = 600;

// One start of Xvfb on the display, with the arguments after its own: its pid once it accepts
// connections, or nullopt when it ended because another server holds the display. Throws when
// it ends for any other reason or is not up by the deadline; it is stopped then.
std::optional<pid_t> start_xvfb_on(int number, const std::vector<std::string>& args,
                                   std::chrono::steady_clock::time_point deadline);

struct XServer {
    // The MIT-MAGIC-COOKIE-1 that a server started with require_cookie admits.
    static constexpr const char* COOKIE = "wireGauge-secret";

    int number = -1;
    pid_t server = -1;
    pid_t window_manager = -1;
    std::unique_ptr<TempDir> window_manager_home;
    std::unique_ptr<TempDir> authority_dir;

    // Starts Xvfb with one screen of the given geometry (WIDTHxHEIGHTxDEPTH) on the first
    // free display from first_display on (free_display) that it can take, and returns once
    // it accepts connections. With require_cookie it admits only clients that present COOKIE
    // as their MIT-MAGIC-COOKIE-1. Xvfb gets the extra arguments as well: "-cc 5" for a
    // DirectColor root visual. Throws when it does not come up in time.
    explicit XServer(const std::string& screen = "320x240x24", bool require_cookie = false,
                     const std::vector<std::string>& extra_args = {},
                     int first_display = FIRST_TEST_DISPLAY);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Appended, not "literal" + temporary: GCC 12 at -O3 warns falsely (-Wrestrict) on that.
    std::string display() const { return std::string(":").append(std::to_string(number)); }

    // Starts Fluxbox (its slit included) and returns once it manages the screen. The init
    // lines, in the form of Fluxbox's ~/.fluxbox/init, change its defaults.
    void start_fluxbox(const std::string& init = "");

    // Stops the window manager and the server, for example to pull the server away from a
    // running client.
    void stop();
};
