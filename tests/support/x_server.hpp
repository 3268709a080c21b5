// A private X server for tests: Xvfb on a display number it picks itself, optionally managed
// by Fluxbox, and stopped with everything it started when the test is done.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

#include "support/temp_dir.hpp"

struct XServer {
    int number = -1;
    pid_t server = -1;
    pid_t window_manager = -1;
    std::unique_ptr<TempDir> window_manager_home;
    std::unique_ptr<TempDir> authority_dir;

    // Starts Xvfb with one screen of the given geometry (WIDTHxHEIGHTxDEPTH) and returns once
    // it accepts connections. With require_cookie it admits only clients that present a
    // MIT-MAGIC-COOKIE-1 that no test knows. Throws when it does not come up in time.
    explicit XServer(const std::string& screen = "320x240x24", bool require_cookie = false);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Appended, not "literal" + temporary: GCC 12 at -O3 warns falsely (-Wrestrict) on that.
    std::string display() const { return std::string(":").append(std::to_string(number)); }

    // Starts Fluxbox (its slit included) and returns once it manages the screen.
    void start_fluxbox();

    // Stops the window manager and the server, for example to pull the server away from a
    // running client.
    void stop();
};
