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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DisplayName> parsed = parse_display_name(c.name);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->protocol, c.protocol);
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->number, c.number);
        EXPECT_EQ(parsed->screen, c.screen);
        EXPECT_EQ(is_local_display(*parsed), c.local);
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
        // No TCP port is left for these.
        "example.org:59536",
        "tcp/:59536",
        "tcp/example.org:60001",
        "[::1]:60001",
        "/:60001",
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

TEST(DisplayName, DisplayBeyondTheTcpPortsGetsTheLocalSocketAlone) {
    // libxcb falls back to TCP for a name without host or protocol, on port 6000 plus the
    // number cut to 16 bits: 1464 for display 61000.
    const struct {
        std::string name;
        bool own_socket;
    } cases[] = {
        {":61000", true},      {":61000.1", true},    {":59536", true},
        {":59535", false},     {":0", false},         {"unix:61000", true},
        {"unix/:61000", true}, {"unix:59535", false}, {"example.org:0", false},
    };
    for (const auto& c : cases) {
        const std::optional<DisplayName> parsed = parse_display_name(c.name);
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(needs_own_socket(*parsed), c.own_socket) << c.name;
    }
}

} // namespace
