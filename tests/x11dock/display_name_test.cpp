// Display names: the forms libxcb takes, and the lenient ones it takes that are refused here.
#include "x11dock/display_name.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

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
        {"unix:1", std::nullopt, "unix", 1, 0, true},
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
        {"unix:60001", std::nullopt, "unix", 60001, 0, true},
        {"unix/:60001", "unix", "", 60001, 0, true},
        // Well formed, though no TCP port is left for them (display_route says so).
        {"example.org:61000", std::nullopt, "example.org", 61000, 0, false},
        {"tcp/:59536", "tcp", "", 59536, 0, false},
        // Another protocol without a host: libxcb takes neither the local socket nor TCP.
        {"tcp/:0", "tcp", "", 0, 0, false},
        {"tcp/unix:0", "tcp", "unix", 0, 0, false},
        {"/:0", "", "", 0, 0, false},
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

TEST(DisplayName, RefusesMalformedNames) {
    const std::string cases[] = {
        "",
        "0",
        "example.org",
        ":",
        ":.0",
        ":1.",
        ":1.-1",
        ":1.+0",
        ":+1",
        ":-1",
        ": 1",
        ":1 ",
        ":1. 0",
        ":1.0.0",
        ":1.0x",
        ":0x10",
        ":1:",
        ":2147483648", // past libxcb's int, which it would read as a negative display
        ":4294967296", // 2^32, which a 32-bit reading wraps to display 0
        ":42949672960",
        ":18446744073709551616",
        ":1.256", // a setup holds at most 255 screens
        ":1.4294967296",
        std::string(":1\0.5", 5),
        std::string("host\0name:0", 11),
        "tcp/",
    };
    for (const std::string& name : cases)
        EXPECT_FALSE(parse_display_name(name)) << name;
}

// A display above 59535 has no TCP port. Where the name takes the local socket the dock opens
// it itself: libxcb would fall back to TCP for a name without host or protocol, on port 6000
// plus the number cut to 16 bits (1464 for display 61000). Where the name asks for TCP,
// nothing is tried.
TEST(DisplayName, DisplayBeyondTheTcpPortsGetsTheLocalSocketAlone) {
    const struct {
        std::string name;
        DisplayRoute route;
    } cases[] = {
        {":0", DisplayRoute::Libxcb},
        {":59535", DisplayRoute::Libxcb},
        {"unix:59535", DisplayRoute::Libxcb},
        {"example.org:0", DisplayRoute::Libxcb},
        {"tcp/example.org:59535", DisplayRoute::Libxcb},
        {":59536", DisplayRoute::OwnLocalSocket},
        {":61000", DisplayRoute::OwnLocalSocket},
        {":61000.1", DisplayRoute::OwnLocalSocket},
        {"unix:61000", DisplayRoute::OwnLocalSocket},
        {"unix/:61000", DisplayRoute::OwnLocalSocket},
        {"unix/example.org:61000", DisplayRoute::OwnLocalSocket},
        {":2147483647", DisplayRoute::OwnLocalSocket},
        {"localhost:61000", DisplayRoute::NoTcpPort},
        {"127.0.0.1:61000.0", DisplayRoute::NoTcpPort},
        {"example.org:59536", DisplayRoute::NoTcpPort},
        {"tcp/:59536", DisplayRoute::NoTcpPort},
        {"tcp/unix:61000", DisplayRoute::NoTcpPort},
        {"tcp/example.org:60001", DisplayRoute::NoTcpPort},
        {"[::1]:60001", DisplayRoute::NoTcpPort},
        {"/:60001", DisplayRoute::NoTcpPort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DisplayName> parsed = parse_display_name(c.name);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(display_route(*parsed), c.route);
    }
}

} // namespace
