// Connecting to a real X server on a display beyond the TCP ports, where the dock opens the
// local socket itself and hands libxcb the cookie that libXau finds for it.
#include "x11dock/connection.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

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

TEST(ConnectionBeyondTheTcpPorts, PresentsTheCookieOfTheLocalSocketsEntry) {
    // Above 59535 a display has no TCP port.
    XServer server("64x64x24", true, {}, 61000);
    ASSERT_GT(server.number, 59535);
    const std::string display = server.display();
    const std::string number = display.substr(1);
    const std::string cookie =
        authority_entry(256, host_name(), number, "MIT-MAGIC-COOKIE-1", XServer::COOKIE);

    const std::string no_cookie = "Authorization required, but no authorization protocol specified";
    const TempDir dir;
    const struct {
        const char* name;
        std::string file;
        std::string reason; // the server's refusal; empty when admitted
    } cases[] = {
        {"the entry of this host's local socket", cookie, ""},
        {"a wildcard entry", authority_entry(65535, "", "", "MIT-MAGIC-COOKIE-1", XServer::COOKIE),
         ""},
        // libxcb would take this protocol first, but cannot compute its data on our socket.
        {"an XDM entry before the cookie",
         authority_entry(256, host_name(), number, "XDM-AUTHORIZATION-1", std::string(16, 'k')) +
             cookie,
         ""},
        {"a cookie for another display",
         authority_entry(256, host_name(), number + "0", "MIT-MAGIC-COOKIE-1", XServer::COOKIE),
         no_cookie},
        {"a wrong cookie",
         authority_entry(256, host_name(), number, "MIT-MAGIC-COOKIE-1", std::string(16, 'w')),
         "Invalid MIT-MAGIC-COOKIE-1 key"},
    };
    const std::string authority = dir / "authority";
    const auto refused = [&](const std::string& reason) {
        return "cannot open display \"" + display + "\": the X server refused the connection: \"" +
               reason + "\" (authority file \"" + authority + "\")";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(authority, c.file);
        const std::string said = connect_in_child(display, authority);
        EXPECT_EQ(said, c.reason.empty() ? "" : refused(c.reason));
    }
}

} // namespace
