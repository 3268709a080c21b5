// Opening the connection against a stand-in server that answers what no real server does: a
// setup whose lengths point past its end, and a refusal meant to drive the terminal.
#include "x11dock/connection.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "support/crafted_setup.hpp"
#include "support/fake_x_server.hpp"

namespace {

TEST(Connection, MalformedSetupIsOneErrorNotARead) {
    for (const SetupPastItsEnd& c : setups_past_their_end()) {
        SCOPED_TRACE(c.what);
        const FakeXServer server(setup_bytes(c.setup));
        const Result<DisplayConnection> connected = connect_display({.display = server.display()});
        ASSERT_FALSE(connected.ok());
        EXPECT_EQ(connected.error().kind, Error::Kind::X11);
        EXPECT_EQ(connected.error().message,
                  "cannot open display \"" + server.display() +
                      "\": the X server's connection setup is malformed (" + c.part +
                      " runs past its end)");
    }
}

TEST(Connection, RefusalReasonHasEveryControlCharacterEscaped) {
    // A title change, a screen clear, a colour, a backspace, line breaks, DEL and the
    // one-byte CSI of UTF-8 terminals (U+009B); invalid UTF-8 becomes U+FFFD.
    const std::string reason = "go away\x1b]0;owned\x07\x1b[2J\x1b[31mred\x08\r\nx\x7f"
                               "\xc2\x9b"
                               "1m\xff end\n";
    const FakeXServer server(refusal_bytes(reason));
    const Result<DisplayConnection> connected = connect_display({.display = server.display()});
    ASSERT_FALSE(connected.ok());
    EXPECT_EQ(
        connected.error().message,
        "cannot open display \"" + server.display() +
            "\": the X server refused the connection: \"go "
            "away\\x1b]0;owned\\x07\\x1b[2J\\x1b[31mred\\x08\\r\\nx\\x7f\\u{9b}1m\xef\xbf\xbd "
            "end\"");
}

} // namespace
