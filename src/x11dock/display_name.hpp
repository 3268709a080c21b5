// The X11 display name ([protocol/][host]:display[.screen]) taken apart, strictly.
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

// The largest display number over TCP: the server listens on port 6000 plus the number, and a
// larger one has no port.
inline constexpr unsigned MAX_TCP_DISPLAY_NUMBER = 65535 - 6000;
// The largest display number on the local socket: libxcb keeps the number in an int.
inline constexpr unsigned MAX_DISPLAY_NUMBER = 2147483647;
// The largest screen number: the connection setup counts its screens in one byte.
inline constexpr unsigned MAX_SCREEN_NUMBER = 255;

// The parts of a display name, or nothing when it is malformed. Both numbers are ASCII digits
// only, no sign or blank, within the limits above; a dot must be followed by a screen number.
// A display above MAX_TCP_DISPLAY_NUMBER is taken only where the name allows the local socket
// (no host, or "unix" as the host or the protocol). libxcb reads the same form more loosely
// (":1.-1" there is a screen of -1), so a name is checked here before libxcb sees it.
std::optional<DisplayName> parse_display_name(std::string_view name);

// True when the display is reached through the local socket: no host, or "unix" as the host
// or the protocol. The authority file names such a display by this machine's host name.
bool is_local_display(const DisplayName& name);

// True when the dock opens the display's local socket itself rather than have libxcb open it
// from the name: a display above MAX_TCP_DISPLAY_NUMBER. When the local socket fails, libxcb
// tries TCP on port 6000 plus the number cut to 16 bits, which for such a display is some
// other program's port (1464 for :61000), one that any user may listen on, and the cookie
// would go there; and newer libxcb refuses such a number in a name at all.
bool needs_own_socket(const DisplayName& name);
