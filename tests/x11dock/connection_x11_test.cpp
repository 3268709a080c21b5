// Connecting to a real X server on a display beyond the TCP ports, where the dock opens the
// local socket itself and hands libxcb the cookie.
#include "x11dock/connection.hpp"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

#include "support/temp_dir.hpp"
#include "support/x_server.hpp"
#include "x11dock/x_authority.hpp"

namespace {

TEST(ConnectionBeyondTheTcpPorts, PresentsTheCookieOnTheServersOwnSocket) {
    // Above 59535 a display has no TCP port.
    XServer server("64x64x24", true, {}, 61000);
    ASSERT_GT(server.number, 59535);
    const std::string display = server.display();

    const TempDir dir;
    const std::string authority = dir / "authority";
    write_file(authority, authority_entry(FAMILY_WILD, "", display.substr(1),
                                          std::string(MIT_MAGIC_COOKIE), XServer::COOKIE));
    const Result<DisplayConnection> admitted =
        connect_display({.display = display, .xauthority = authority});
    ASSERT_TRUE(admitted.ok()) << admitted.error().message;
    EXPECT_EQ(admitted.value().screen.width, 64);
    EXPECT_TRUE(check_connection(admitted.value().connection.get()).ok());

    // Without the cookie the server's refusal comes back in words, as for any other display.
    const Result<DisplayConnection> refused = connect_display({.display = display + ".0"});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message.rfind("cannot open display \"" + display +
                                                ".0\": the X server refused the connection: ",
                                            0),
              0u)
        << refused.error().message;
}

} // namespace
