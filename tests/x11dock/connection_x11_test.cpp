// Connecting to a real X server on its local socket: the cookie libxcb picks below the TCP
// ports' limit and above it, and the socket's path as a name.
#include "x11dock/connection.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include "base/descriptors.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"

namespace {

std::string host_name() {
    utsname names {};
    uname(&names);
    return names.nodename;
}

// connect_display in a forked child whose XAUTHORITY names the file, as libXau reads it: the
// test's own environment stays as it is. Empty when the child was admitted, else its error.
std::string connect_in_child(const std::string& display, const std::string& authority) {
    Pipe said = open_pipe();
    const std::optional<int> status = wait_status_of_forked([&] {
        said.read.reset();
        ::setenv("XAUTHORITY", authority.c_str(), 1);
        const Result<DisplayConnection> connected = connect_display({.display = display});
        std::string text = "connected";
        if (!connected)
            text = connected.error().message;
        else if (!check_connection(connected.value().connection.get()).ok())
            text = "connected, but the connection is in error";
        else if (connected.value().screen.width != 64)
            text = "connected, but the screen is not 64 pixels wide";
        if (::write(said.write.get(), text.data(), text.size()) !=
            static_cast<ssize_t>(text.size()))
            ::_exit(1);
    });
    said.write.reset();
    if (!status || *status != 0)
        return "the child failed";
    const Result<std::string> text = read_to_end(said.read.get());
    if (!text)
        return "the child's answer cannot be read";
    return text.value() == "connected" ? "" : text.value();
}

// The server admits the MIT-MAGIC-COOKIE-1 and the XDM-AUTHORIZATION-1 key (8 bytes sent back
// changed, then the key for the encryption, whose first byte must be zero) of its own file.
const std::string XDM_KEY = std::string("rho-bits") + std::string("\0des-key", 8);

std::string server_authority_file(const TempDir& dir) {
    const std::string path = dir / "server-authority";
    write_file(path, authority_entry(65535, "", "", "MIT-MAGIC-COOKIE-1", XServer::COOKIE) +
                         authority_entry(65535, "", "", "XDM-AUTHORIZATION-1", XDM_KEY));
    return path;
}

// libxcb picks the entry of this host's local socket from the authority file, an
// XDM-AUTHORIZATION-1 key before a MIT-MAGIC-COOKIE-1, on a display above 59535, which has no
// TCP port, as on one below.
TEST(ConnectionOnTheLocalSocket, PresentsTheEntryLibxcbPicksOnEveryDisplay) {
    const TempDir dir;
    const std::string server_file = server_authority_file(dir);
    const std::string authority = dir / "authority";
    for (const int first_display : {FIRST_TEST_DISPLAY, 61000}) {
        const XServer server("64x64x24", false, {"-auth", server_file}, first_display);
        const std::string display = server.display();
        const std::string number = display.substr(1);
        SCOPED_TRACE(display);
        const auto local = [&](const std::string& display_number, const char* protocol,
                               const std::string& data) {
            return authority_entry(256, host_name(), display_number, protocol, data);
        };
        const std::string cookie = local(number, "MIT-MAGIC-COOKIE-1", XServer::COOKIE);
        const struct {
            const char* name;
            std::string file;
            std::string reason; // the server's refusal; empty when admitted
        } cases[] = {
            {"the cookie of this host's local socket", cookie, ""},
            {"a wildcard cookie",
             authority_entry(65535, "", "", "MIT-MAGIC-COOKIE-1", XServer::COOKIE), ""},
            {"the XDM key of this host's local socket",
             local(number, "XDM-AUTHORIZATION-1", XDM_KEY), ""},
            {"a wrong XDM key, which goes before the right cookie",
             local(number, "XDM-AUTHORIZATION-1", std::string("rho-bits") + std::string(8, '\0')) +
                 cookie,
             "Invalid XDM-AUTHORIZATION-1 key (failed key comparison)"},
            {"a cookie for another display",
             local(number + "0", "MIT-MAGIC-COOKIE-1", XServer::COOKIE),
             "Authorization required, but no authorization protocol specified"},
            {"a wrong cookie", local(number, "MIT-MAGIC-COOKIE-1", std::string(16, 'w')),
             "Invalid MIT-MAGIC-COOKIE-1 key"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            write_file(authority, c.file);
            const std::string said = connect_in_child(display, authority);
            EXPECT_EQ(said, c.reason.empty()
                                ? ""
                                : "cannot open display \"" + display +
                                      "\": the X server refused the connection: \"" + c.reason +
                                      "\" (authority file \"" + authority + "\")");
        }
    }
}

// Newer libxcb takes the path of the socket as a display name, and older libxcb calls it
// malformed: the dock does as the installed libxcb does.
TEST(ConnectionOnTheLocalSocket, TakesTheSocketsPathWhereLibxcbDoes) {
    const XServer server("64x64x24");
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(server.number);
    for (const std::string& display : {path, path + ".0", "unix:" + path}) {
        SCOPED_TRACE(display);
        char* host = nullptr;
        int number = 0;
        const bool parsed = xcb_parse_display(display.c_str(), &host, &number, nullptr) != 0;
        std::free(host);
        const Result<DisplayConnection> connected = connect_display({.display = display});
        if (parsed)
            EXPECT_TRUE(connected.ok()) << connected.error().message;
        else
            EXPECT_EQ(connected.error().message,
                      "cannot open display \"" + display +
                          "\": the display name is malformed (expected [host]:display[.screen], "
                          "for example :0)");
    }
}

} // namespace
