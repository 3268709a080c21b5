// libxcb reads ":1.-1" as screen -1, wraps a number past 2^32 to a small one, and takes a
// display above 59535 to a wrapped TCP port.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct DisplayName {
    // Before the last "/", as in "tcp/host:0"; "unix" for the path of a socket, which newer
    // libxcb takes as a name ("/tmp/.X11-unix/X0", "unix:/tmp/.X11-unix/X0").
    std::optional<std::string> protocol;
    std::string host;    // before the last ":", empty for the local socket; or the socket's path
    unsigned number = 0; // the display; 0 for the path of a socket
    unsigned screen = 0; // 0 when the name gives none
};

// A server listens for TCP on port FIRST_TCP_PORT plus its display number (libxcb's X_TCP_PORT).
inline constexpr unsigned FIRST_TCP_PORT = 6000;
inline constexpr unsigned MAX_TCP_PORT = 65535;
// The largest display number over TCP: a larger one has no port.
inline constexpr unsigned MAX_TCP_DISPLAY_NUMBER = MAX_TCP_PORT - FIRST_TCP_PORT;

// The parts of a display name, or nothing when it is malformed. The installed libxcb decides
// which names are well formed (xcb_parse_display), and the dock takes every name it takes,
// but one whose display or screen libxcb would read as another number: libxcb reads each
// with strtoul into an int, so "-1" is -1 and 4294967296 is 0. Whether the display can be
// reached the way the name asks is display_route's question, not this one's.
std::optional<DisplayName> parse_display_name(std::string_view name);

// True when libxcb opens the display's local socket for the name: no host, or "unix" as the
// host, with no protocol or "unix" as the protocol; or "unix" as the protocol with any host.
// A name without host or protocol may fall back to TCP on this machine as well. Any other
// protocol without a host ("tcp/:0") reaches nothing: libxcb takes TCP only for a named host
// and the local socket only for no protocol or "unix".
bool uses_local_socket(const DisplayName& name);

// How the dock reaches the display a name gives.
enum class DisplayRoute {
    // libxcb connects from the name itself: a display with a TCP port, whichever way it goes,
    // or the path of a socket.
    Libxcb,
    // A display above MAX_TCP_DISPLAY_NUMBER whose name takes the local socket: libxcb gets
    // the name's socket-only form (socket_only_name). From a name without a protocol, libxcb
    // would try TCP once the local socket fails, on port 6000 plus the number cut to 16 bits:
    // for such a display some other program's port (1464 for :61000), one that any user may
    // listen on, and the cookie would go there.
    LocalSocketOnly,
    // A display above MAX_TCP_DISPLAY_NUMBER whose name asks for TCP: it would need a port past
    // MAX_TCP_PORT, so nothing is tried.
    NoTcpPort,
};

DisplayRoute display_route(const DisplayName& name);

// The name "unix/:NUMBER.SCREEN", for which libxcb opens the display's local socket and
// nothing else, and then asks libXau for the entry of this machine's local socket, as it does
// for ":NUMBER".
std::string socket_only_name(const DisplayName& name);
