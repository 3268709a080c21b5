// Display names as the installed libxcb parses them, with the numbers it would misread refused.
#include "x11dock/display_name.hpp"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <xcb/xcb.h>

namespace {

// The number strtoul reads from the whole text (blanks, then a sign, then digits, as libxcb
// already checked), when an int holds it as it is; nothing when libxcb's int gets another
// number from it, negative or wrapped.
std::optional<unsigned> int_value(std::string_view text) {
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos)
        return std::nullopt;
    bool negative = false;
    if (text[at] == '+' || text[at] == '-')
        negative = text[at++] == '-';
    // Wide enough that INT_MAX * 10 + 9 cannot wrap before it is compared.
    std::uint64_t value = 0;
    for (const char c : text.substr(at)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > INT_MAX)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return static_cast<unsigned>(value);
}

} // namespace

std::optional<DisplayName> parse_display_name(std::string_view name) {
    // libxcb reads DISPLAY for an empty name, and a NUL would end the name early for it.
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string text(name);
    char* host = nullptr;
    int number = 0;
    int screen = 0;
    if (xcb_parse_display(text.c_str(), &host, &number, &screen) == 0)
        return std::nullopt;
    DisplayName parts;
    parts.host = host;
    std::free(host);
    // A host of "host:display" never holds a "/": a path is the socket's, whose screen libxcb
    // reads as an int only when one holds it.
    if (!parts.host.empty() && parts.host.front() == '/') {
        parts.protocol = "unix";
        parts.screen = static_cast<unsigned>(screen);
        return parts;
    }
    // libxcb splits at the last "/" and then the last ":", so that an IPv6 host keeps its own
    // colons ("::1:0" is host ::1, display 0); the display ends at the first "." after it.
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        parts.protocol = std::string(name.substr(0, slash));
        name.remove_prefix(slash + 1);
    }
    const std::string_view numbers = name.substr(name.rfind(':') + 1);
    const std::size_t dot = numbers.find('.');
    const std::optional<unsigned> display = int_value(numbers.substr(0, dot));
    if (!display)
        return std::nullopt;
    parts.number = *display;
    if (dot != std::string_view::npos) {
        const std::optional<unsigned> screen_number = int_value(numbers.substr(dot + 1));
        if (!screen_number)
            return std::nullopt;
        parts.screen = *screen_number;
    }
    return parts;
}

bool uses_local_socket(const DisplayName& name) {
    if (name.protocol)
        return *name.protocol == "unix";
    return name.host.empty() || name.host == "unix";
}

DisplayRoute display_route(const DisplayName& name) {
    if (name.number <= MAX_TCP_DISPLAY_NUMBER)
        return DisplayRoute::Libxcb;
    return uses_local_socket(name) ? DisplayRoute::LocalSocketOnly : DisplayRoute::NoTcpPort;
}

std::string socket_only_name(const DisplayName& name) {
    return "unix/:" + std::to_string(name.number) + "." + std::to_string(name.screen);
}
