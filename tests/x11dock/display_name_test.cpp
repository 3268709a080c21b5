// Display names: the forms libxcb takes, and the numbers it misreads that are refused here.
#include "x11dock/display_name.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include <xcb/xcb.h>

#include "support/temp_dir.hpp"

namespace {

// Whether the installed libxcb takes the name.
bool libxcb_parses(const std::string& name) {
    char* host = nullptr;
    int number = 0;
    int screen = 0;
    const int parsed = xcb_parse_display(name.c_str(), &host, &number, &screen);
    std::free(host);
    return parsed != 0;
}

TEST(DisplayName, TakesTheUsualFormsApart) {
    const struct {
        std::string name;
        std::optional<std::string> protocol;
        std::string host;
        unsigned number, screen;
        bool local;
    } cases[] = {
        {":0", std::nullopt, "", 0, 0, true},
        {":12.3", std::nullopt, "", 12, 3, true},
        {":007.01", std::nullopt, "", 7, 1, true},
        {"unix/example.org:1", "unix", "example.org", 1, 0, true},
        {"example.org:10.0", std::nullopt, "example.org", 10, 0, false},
        {"tcp/example.org:2", "tcp", "example.org", 2, 0, false},
        {"::1:0", std::nullopt, "::1", 0, 0, false},
        {"[::1]:0", std::nullopt, "[::1]", 0, 0, false},
        {":59535.255", std::nullopt, "", 59535, 255, true},
        {"tcp/example.org:59535", "tcp", "example.org", 59535, 0, false},
        // The local socket has no port, and so no limit below libxcb's int.
        {":59536", std::nullopt, "", 59536, 0, true},
        {":2147483647.1", std::nullopt, "", 2147483647, 1, true},
        {"unix/:60001", "unix", "", 60001, 0, true},
        // Well formed, though no TCP port is left for them (display_route says so).
        {"example.org:61000", std::nullopt, "example.org", 61000, 0, false},
        {"tcp/:59536", "tcp", "", 59536, 0, false},
        // Another protocol without a host: libxcb takes neither the local socket nor TCP.
        {"tcp/:0", "tcp", "", 0, 0, false},
        {"tcp/unix:0", "tcp", "unix", 0, 0, false},
        // libxcb reads the numbers with strtoul, which takes blanks and a sign first; the server
        // tells a screen it does not have.
        {":+1", std::nullopt, "", 1, 0, true},
        {": 1. 2", std::nullopt, "", 1, 2, true},
        {"example.org:-0", std::nullopt, "example.org", 0, 0, false},
        {":1.256", std::nullopt, "", 1, 256, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DisplayName> parsed = parse_display_name(c.name);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->protocol, c.protocol);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->number, c.number);
        EXPECT_EQ(parsed->screen, c.screen);
        EXPECT_EQ(uses_local_socket(*parsed), c.local);
    }
}

TEST(DisplayName, RefusesWhatLibxcbRefuses) {
    const std::string cases[] = {
        "0", "example.org", ":", ":.0", ":1.", ":1.0.0", ":1.0x", ":0x10", ":1:", "tcp/",
    };
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(libxcb_parses(name));
        EXPECT_FALSE(parse_display_name(name));
    }
    // libxcb would read DISPLAY for the empty name, and a name cut short at the NUL.
    const std::string unseen[] = {"", std::string(":1\0.5", 5), std::string("host\0name:0", 11)};
    for (const std::string& name : unseen)
        EXPECT_FALSE(parse_display_name(name)) << name;
}

// libxcb takes these, but reads another number than the name gives: the strtoul it reads with
// gives a minus sign's wrapped value, which the int it keeps turns negative, and the int cuts
// a number past 2^32 to a small one.
TEST(DisplayName, RefusesTheNumbersLibxcbMisreads) {
    const std::string cases[] = {
        ":1.-1",
        ":-1",
        "example.org:-6000",
        ":1.2147483648",
        ":1.4294967295",    // screen -1 for libxcb
        ":1.4294967296",    // screen 0 for libxcb
        ":2147483648",      // a negative display for libxcb
        ":4294967296",      // display 0 for libxcb
        "unix/:4294967297", // display 1 for libxcb
        ":42949672960",
        ":18446744073709551616", // past what strtoul holds: -1 for libxcb
    };
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(libxcb_parses(name));
        EXPECT_FALSE(parse_display_name(name));
    }
}

// Newer libxcb reads a name that starts with "/" or "unix:" as the path of a socket (an
// existing file, with a screen number after a dot if the name gives one), where older libxcb
// reads host and display or finds the name malformed: the dock does as the installed one.
TEST(DisplayName, TakesTheSocketPathFormsWhereLibxcbDoes) {
    const TempDir dir;
    const std::string socket = dir / "X0";
    write_file(socket, "");
    const struct {
        std::string name;
        unsigned screen;
    } cases[] = {
        {socket, 0},
        {socket + ".1", 1},
        {"unix:" + socket, 0},
        {"unix:" + socket + ".2", 2},
        // Older libxcb reads these as an empty protocol, or "unix" as the host.
        {"/:0", 0},
        {"unix:0", 0},
        {"unix:61000.1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DisplayName> parsed = parse_display_name(c.name);
        ASSERT_EQ(parsed.has_value(), libxcb_parses(c.name));
        if (parsed) {
            EXPECT_EQ(parsed->screen, c.screen);
        }
    }
}

// A display above 59535 has no TCP port. Where the name takes the local socket, libxcb gets
// it in a form that opens nothing else: it would fall back to TCP for a name without host or
// protocol, on port 6000 plus the number cut to 16 bits (1464 for display 61000). Where the
// name asks for TCP, nothing is tried.
TEST(DisplayName, DisplayBeyondTheTcpPortsGetsTheLocalSocketAlone) {
    const struct {
        std::string name;
        DisplayRoute route;
    } cases[] = {
        {":0", DisplayRoute::Libxcb},
        {":59535", DisplayRoute::Libxcb},
        {"unix/:59535", DisplayRoute::Libxcb},
        {"example.org:0", DisplayRoute::Libxcb},
        {"tcp/example.org:59535", DisplayRoute::Libxcb},
        {":59536", DisplayRoute::LocalSocketOnly},
        {":61000", DisplayRoute::LocalSocketOnly},
        {":61000.1", DisplayRoute::LocalSocketOnly},
        {"unix/:61000", DisplayRoute::LocalSocketOnly},
        {"unix/example.org:61000", DisplayRoute::LocalSocketOnly},
        {":2147483647", DisplayRoute::LocalSocketOnly},
        {"localhost:61000", DisplayRoute::NoTcpPort},
        {"127.0.0.1:61000.0", DisplayRoute::NoTcpPort},
        {"example.org:59536", DisplayRoute::NoTcpPort},
        {"tcp/:59536", DisplayRoute::NoTcpPort},
        {"tcp/unix:61000", DisplayRoute::NoTcpPort},
        {"tcp/example.org:60001", DisplayRoute::NoTcpPort},
        {"[::1]:60001", DisplayRoute::NoTcpPort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DisplayName> parsed = parse_display_name(c.name);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(display_route(*parsed), c.route);
    }
}

} // namespace
