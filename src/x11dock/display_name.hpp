// libxcb reads ":1.-1" as screen -1 and takes a display above 59535 to a wrapped TCP port.
// The X11 display name ([protocol/][host]:display[.screen]) taken apart, strictly, and the way
// the dock reaches the display it names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct DisplayName {
    std::optional<std::string> protocol; // before the last "/", as in "tcp/host:0"
    std::string host;                    // before the last ":"; empty for the local socket
    unsigned number = 0;                 // the display
    unsigned screen = 0;                 // 0 when the name gives none
};

// A server listens for TCP on port FIRST_TCP_PORT plus its display number (libxcb's X_TCP_PORT).
inline constexpr unsigned FIRST_TCP_PORT = 6000;
inline constexpr unsigned MAX_TCP_PORT = 65535;
// The largest display number over TCP: a larger one has no port.
inline constexpr unsigned MAX_TCP_DISPLAY_NUMBER = MAX_TCP_PORT - FIRST_TCP_PORT;
// The largest display number on the local socket: libxcb keeps the number in an int.
inline constexpr unsigned MAX_DISPLAY_NUMBER = 2147483647;
// The largest screen number: the connection setup counts its screens in one byte.
inline constexpr unsigned MAX_SCREEN_NUMBER = 255;

// The parts of a display name, or nothing when it is malformed. Both numbers are ASCII digits
// only, no sign or blank, within the limits above; a dot must be followed by a screen number.
// libxcb reads the same form more loosely (":1.-1" there is a screen of -1), so a name is
// checked here before libxcb sees it. Whether the display can be reached the way the name
// asks is display_route's question, not this one's.
std::optional<DisplayName> parse_display_name(std::string_view name);

// True when libxcb opens the display's local socket for the name: no host, or "unix" as the
// host, with no protocol or "unix" as the protocol; or "unix" as the protocol with any host.
// A name without host or protocol may fall back to TCP on this machine as well. Any other
// protocol without a host ("tcp/:0") reaches nothing: libxcb takes TCP only for a named host
// and the local socket only for no protocol or "unix".
bool uses_local_socket(const DisplayName& name);

// How the dock reaches the display a name gives.
enum class DisplayRoute {
    // libxcb connects from the name itself: a display with a TCP port, whichever way it goes.
    Libxcb,
    // A display above MAX_TCP_DISPLAY_NUMBER whose name takes the local socket: the dock opens
    // that socket itself. When the local socket fails, libxcb would try TCP on port 6000 plus
    // the number cut to 16 bits, which for such a display is some other program's port (1464
    // for :61000), one that any user may listen on, and the cookie would go there; and newer
    // libxcb refuses such a number in a name at all.
    OwnLocalSocket,
    // A display above MAX_TCP_DISPLAY_NUMBER whose name asks for TCP: it would need a port past
    // MAX_TCP_PORT, so nothing is tried.
    NoTcpPort,
};

DisplayRoute display_route(const DisplayName& name);
