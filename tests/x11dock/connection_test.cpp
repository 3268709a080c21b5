// Opening the connection against a stand-in server: answers no real server gives (a setup
// whose lengths point past its end, a refusal meant to drive the terminal), and a display
// beyond the TCP ports.
#include "x11dock/connection.hpp"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "base/descriptors.hpp"
#include "support/crafted_setup.hpp"
#include "support/fake_x_server.hpp"
#include "support/free_display.hpp"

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
    // The parentheses after the reason name the authority file of this process's environment;
    // the dock's own runs compare them.
    const std::string refused =
        "cannot open display \"" + server.display() +
        "\": the X server refused the connection: \"go "
        "away\\x1b]0;owned\\x07\\x1b[2J\\x1b[31mred\\x08\\r\\nx\\x7f\\u{9b}1m\xef\xbf\xbd "
        "end\" (";
    EXPECT_EQ(connected.error().message.substr(0, refused.size()), refused);
}

// libxcb writes a status-2 reason, 4 times its 16-bit length field, with one write that it
// never repeats: the longest is four times a pipe's default buffer, and arrives whole.
TEST(Connection, LongestAuthenticationReasonArrivesWhole) {
    std::string reason(65535 * 4 - 8, 'x');
    reason += "the end.";
    const FakeXServer server(authenticate_bytes(reason));
    const Result<DisplayConnection> connected = connect_display({.display = server.display()});
    ASSERT_FALSE(connected.ok());
    const std::string refused = "cannot open display \"" + server.display() +
                                "\": the X server refused the connection: \"" + reason + "\" (";
    const std::string& message = connected.error().message;
    EXPECT_EQ(message.substr(0, refused.size()), refused)
        << message.size() << " bytes, ending " << message.substr(message.size() - 80);
}

TEST(Connection, DisplayBeyondTheTcpPortsIsReachedOnTheLocalSocketAlone) {
    const FakeXServer server(setup_bytes(CraftedSetup {}), 61000);
    const Result<DisplayConnection> connected = connect_display({.display = server.display()});
    ASSERT_TRUE(connected.ok()) << connected.error().message;
    EXPECT_EQ(connected.value().screen.root, 0x100u);

    // With no server on its local socket, libxcb would try TCP on port 6000 plus the number
    // cut to 16 bits, a port any user may listen on; the cookie would go there.
    const UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(listener);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The display whose port it is must be free too, or libxcb would find a server there.
    const auto display_of = [](int port) { return port + 65536 - 6000; };
    int port = 1500;
    for (; port < 6000; ++port) {
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (display_is_free(display_of(port)) &&
            ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                0)
            break;
    }
    ASSERT_LT(port, 6000);
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    // A client that reaches the port is hung up on at once, or it would wait for an answer.
    std::atomic<bool> reached = false;
    std::thread hang_up([&] {
        pollfd waiting {listener.get(), POLLIN, 0};
        if (::poll(&waiting, 1, -1) > 0 && (waiting.revents & POLLIN) != 0) {
            const UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            reached = client.get() >= 0;
        }
    });
    const std::string display = std::string(":") + std::to_string(display_of(port));
    EXPECT_FALSE(connect_display({.display = display}).ok());
    ::shutdown(listener.get(), SHUT_RDWR); // wakes the thread when nobody came
    hang_up.join();
    EXPECT_FALSE(reached) << "libxcb went to TCP port " << port;
}

// A name that asks for TCP to a display above 59535 is well formed, but no port is left for
// it: the reason comes at once, and nothing is tried, not even the server that listens on the
// display's local socket.
TEST(Connection, TcpDisplayBeyondThePortsSaysWhy) {
    const FakeXServer server(setup_bytes(CraftedSetup {}), 61000);
    const std::string number = std::to_string(server.number);
    const std::string port = std::to_string(server.number + 6000);
    const auto why = [&](const std::string& local) {
        return "display " + number + " over TCP would need port " + port +
               ", past the last port 65535 (a display above 59535 is reached only through the "
               "local socket, as in " +
               local + ")";
    };
    const struct {
        std::string display, why;
    } cases[] = {
        {"localhost:" + number, why(":" + number)},
        {"127.0.0.1:" + number + ".0", why(":" + number)},
        {"tcp/:" + number + ".2", why(":" + number + ".2")},
        {"[::1]:2147483647",
         "display 2147483647 over TCP would need port 2147489647, past the last port 65535 (a "
         "display above 59535 is reached only through the local socket, as in :2147483647)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        const Result<DisplayConnection> connected = connect_display({.display = c.display});
        ASSERT_FALSE(connected.ok());
        EXPECT_EQ(connected.error().kind, Error::Kind::X11);
        EXPECT_EQ(connected.error().message, "cannot open display \"" + c.display + "\": " + c.why);
    }
}

} // namespace
