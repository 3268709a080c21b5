// Opening the X connection, and turning libxcb's connection error codes into words.
#include "x11dock/connection.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <netdb.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

#include "base/descriptors.hpp"
#include "base/file_reading.hpp"
#include "base/text_rules.hpp"
#include "x11dock/display_name.hpp"
#include "x11dock/x_authority.hpp"

namespace {

std::string connection_error_text(int code) {
    switch (code) {
    case XCB_CONN_ERROR:
        return "the X server could not be reached, refused the connection or closed it "
               "(socket or stream error)";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED:
        return "the X server does not support an extension the connection needs";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
        return "out of memory";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED:
        return "a request was longer than the X server accepts";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "the display name is malformed (expected [host]:display[.screen], for example :0)";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return std::string(NO_SUCH_SCREEN);
    case XCB_CONN_CLOSED_FDPASSING_FAILED:
        return "passing a file descriptor to the X server failed";
    default:
        return "unknown connection error " + std::to_string(code);
    }
}

// libxcb writes the reason a server gives for refusing a connection (a missing or wrong
// authorization cookie, say) straight to standard error. While connecting, standard error
// goes into a pipe instead, so that the failure reads as one line that carries the reason.
// The reason is at most 255 bytes, well within a pipe's buffer.
class StderrCapture {
  public:
    StderrCapture() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        UniqueFd read_end(ends[0]);
        const UniqueFd write_end(ends[1]);
        saved_ = UniqueFd(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
        if (saved_ && dup2(write_end.get(), STDERR_FILENO) >= 0)
            read_end_ = std::move(read_end);
        else
            restore();
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Puts standard error back and gives what was written meanwhile. With standard error
    // restored no writer is left, so reading ends where libxcb's text does.
    std::string finish() {
        restore();
        if (!read_end_)
            return {};
        Result<std::string> text = read_to_end(read_end_.get());
        return text ? std::move(text).value() : std::string();
    }

  private:
    UniqueFd saved_;
    UniqueFd read_end_;

    void restore() {
        if (!saved_)
            return;
        dup2(saved_.get(), STDERR_FILENO);
        saved_.reset();
    }
};

// This machine's name, as the authority file names the local socket's display.
std::string host_name() {
    utsname names {};
    return ::uname(&names) == 0 ? std::string(names.nodename) : std::string();
}

// The names an authority entry may give the display: this host's for the local socket, the
// addresses that the host resolves to for TCP, in the order libxcb tries them.
std::vector<AuthorityAddress> addresses_of(const DisplayName& name) {
    if (uses_local_socket(name))
        return {{FAMILY_LOCAL, host_name()}};
    std::string host = name.host;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // libxcb takes an IPv6 address in brackets as such ("[::1]:0").
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        hints.ai_family = AF_INET6;
        hints.ai_flags = AI_NUMERICHOST;
    }
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return {};
    std::vector<AuthorityAddress> addresses;
    const std::string own_name = host_name();
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next)
        if (auto address = tcp_authority_address(entry->ai_addr, entry->ai_addrlen, own_name))
            addresses.push_back(std::move(*address));
    ::freeaddrinfo(found);
    return addresses;
}

// The cookie for the display, or why there is none. A file that cannot be used is no error:
// the connection is then tried without authorization, and the reason only matters when the
// server refuses that.
Result<std::string> cookie_for(const DisplayName& name, const ProcessInputs& inputs) {
    Result<std::string> path = authority_file_path(inputs.xauthority, inputs.home);
    if (!path)
        return path;
    return find_cookie(path.value(), addresses_of(name), name.number);
}

// The display's local socket, opened as libxcb on Linux opens it: the abstract name first,
// then the file of the same name. Nothing else is tried, TCP least of all; -1 when neither
// answers.
UniqueFd open_local_socket(unsigned number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const bool abstract : {true, false}) {
        UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!socket)
            return socket;
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte and has no terminating one.
        const std::size_t start = abstract ? 1 : 0;
        path.copy(address.sun_path + start, sizeof address.sun_path - start - 1);
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + start +
                                                   path.size() + (abstract ? 0 : 1));
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0)
            return socket;
        // A server on the abstract name that refuses for another reason is the answer, as it
        // is for libxcb.
        if (abstract && errno != ENOENT && errno != ECONNREFUSED)
            return UniqueFd();
    }
    return UniqueFd();
}

// The connection on the display's own socket, or through libxcb from the name; none when
// the own socket cannot be opened (libxcb gives a connection in error for every failure).
XcbConnection open_connection(const DisplayName& name, const std::string& display,
                              xcb_auth_info_t& authorization) {
    if (display_route(name) == DisplayRoute::Libxcb)
        // The screen number is ours (parsed and checked by read_setup), not libxcb's.
        return XcbConnection(
            xcb_connect_to_display_with_auth_info(display.c_str(), &authorization, nullptr));
    UniqueFd socket = open_local_socket(name.number);
    if (!socket)
        return XcbConnection();
    // libxcb owns the descriptor from here on, and closes it even when the setup fails.
    return XcbConnection(xcb_connect_to_fd(socket.release(), &authorization));
}

// Why a display that the name sends over TCP cannot be reached there. The name has the
// right form, so calling it malformed would send the user looking for a typo.
std::string no_tcp_port_text(const DisplayName& name) {
    std::string local = ":" + std::to_string(name.number);
    if (name.screen != 0)
        local += "." + std::to_string(name.screen);
    return "display " + std::to_string(name.number) + " over TCP would need port " +
           std::to_string(std::uint64_t {FIRST_TCP_PORT} + name.number) + ", past the last port " +
           std::to_string(MAX_TCP_PORT) + " (a display above " +
           std::to_string(MAX_TCP_DISPLAY_NUMBER) +
           " is reached only through the local socket, as in " + local + ")";
}

// The setup as libxcb received it: its 8-byte header and 4 * length bytes after it.
std::string_view setup_bytes(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return {reinterpret_cast<const char*>(setup), 8 + std::size_t {setup->length} * 4};
}

} // namespace

Result<DisplayConnection> connect_display(const ProcessInputs& inputs) {
    if (!inputs.display || inputs.display->empty())
        return Error::x11("DISPLAY is not set: start the dock inside an X session, or set DISPLAY "
                          "(for example DISPLAY=:0)");
    const std::string& display = *inputs.display;
    const auto failed = [&](const std::string& why) {
        return Error::x11("cannot open display " + quoted(display) + ": " + why);
    };
    const std::optional<DisplayName> name = parse_display_name(display);
    if (!name)
        return failed(connection_error_text(XCB_CONN_CLOSED_PARSE_ERR));
    if (display_route(*name) == DisplayRoute::NoTcpPort)
        return failed(no_tcp_port_text(*name));

    Result<std::string> cookie = cookie_for(*name, inputs);
    // Given no authorization at all, libxcb would search the authority file itself and prefer
    // other protocols to MIT-MAGIC-COOKIE-1; an empty one connects without.
    xcb_auth_info_t authorization {};
    std::string protocol(MIT_MAGIC_COOKIE);
    if (cookie) {
        authorization.namelen = static_cast<int>(protocol.size());
        authorization.name = protocol.data();
        authorization.datalen = static_cast<int>(cookie.value().size());
        authorization.data = cookie.value().data();
    }
    StderrCapture capture;
    // Both sockets are close-on-exec, so click commands never inherit the connection.
    XcbConnection connection = open_connection(*name, display, authorization);
    if (!connection)
        return failed(connection_error_text(XCB_CONN_ERROR));
    const std::string refusal = utf8_lossy(capture.finish());
    if (const int code = xcb_connection_has_error(connection.get()); code != 0) {
        // The reason comes from whatever DISPLAY names: quoted, its control characters
        // escaped, it cannot drive the user's terminal.
        const std::string_view reason = trim(refusal);
        if (reason.empty())
            return failed(connection_error_text(code));
        std::string refused = "the X server refused the connection: " + quoted(std::string(reason));
        // A refusal of a connection without a cookie is most often about the missing cookie,
        // and the user cannot see why none was found.
        if (!cookie)
            refused += " (no cookie was sent: " + cookie.error().message + ")";
        return failed(refused);
    }
    Result<ScreenSetup> screen = read_setup(setup_bytes(connection.get()), name->screen);
    if (!screen)
        return failed(screen.error().message);
    return DisplayConnection {std::move(connection), screen.value()};
}

Result<void> check_connection(xcb_connection_t* connection) {
    const int code = xcb_connection_has_error(connection);
    if (code == 0)
        return {};
    return Error::x11(connection_error_text(code));
}
