// Opening the X connection through libxcb, which picks the cookie for the address it reaches,
// and turning its connection error codes into words.
#include "x11dock/connection.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <X11/Xauth.h>

#include "base/error.hpp"
#include "base/text_rules.hpp"
#include "x11dock/display_name.hpp"
#include "x11dock/refusal_capture.hpp"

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

// Where the cookie was looked for, for a refusal: which cookie went, if any, only libxcb
// knows, and the file is what the user can check. libXau names it from XAUTHORITY, else HOME.
std::string authority_file_text() {
    const char* const path = XauFileName();
    if (path == nullptr)
        return "no authority file: neither XAUTHORITY nor HOME is set";
    return "authority file " + quoted(path);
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

    // A name whose display has no TCP port goes in the form that keeps libxcb off TCP.
    const std::string libxcb_name =
        display_route(*name) == DisplayRoute::LocalSocketOnly ? socket_only_name(*name) : display;
    RefusalCapture capture;
    // Uncaptured, a refusal would reach the terminal raw: better not to connect at all.
    if (capture.error() != 0)
        return failed("not tried, since a refusal, which libxcb writes to standard error, could "
                      "not be captured (" +
                      std::string(std::strerror(capture.error())) + ")");
    // Given no authorization, libxcb asks libXau for the cookie once it is connected, for the
    // address it reached. Its socket is close-on-exec, so click commands never inherit the
    // connection. The screen number is ours (checked by read_setup), not libxcb's.
    XcbConnection connection(xcb_connect(libxcb_name.c_str(), nullptr));
    const std::string refusal = utf8_lossy(capture.finish());
    if (const int code = xcb_connection_has_error(connection.get()); code != 0) {
        // The reason comes from whatever DISPLAY names: quoted, its control characters
        // escaped, it cannot drive the user's terminal.
        const std::string_view reason = trim(refusal);
        if (reason.empty())
            return failed(connection_error_text(code));
        return failed("the X server refused the connection: " + quoted(std::string(reason)) + " (" +
                      authority_file_text() + ")");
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
