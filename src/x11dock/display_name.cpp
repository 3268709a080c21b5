// libxcb reads ":1.-1" as screen -1 and takes a display above 59535 to a wrapped TCP port.
// Here a display name is taken apart the way libxcb does, without its leniency about numbers.
#include "x11dock/display_name.hpp"

#include <cstddef>
#include <cstdint>

namespace {

std::optional<unsigned> parse_number(std::string_view digits, unsigned max) {
    if (digits.empty())
        return std::nullopt;
    // Wide enough that max * 10 + 9 cannot wrap before it is compared.
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > max)
            return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

} // namespace

std::optional<DisplayName> parse_display_name(std::string_view name) {
    // A NUL would end the name early for libxcb, which takes it as a C string.
    if (name.find('\0') != std::string_view::npos)
        return std::nullopt;
    DisplayName parts;
    // libxcb splits at the last "/" and then the last ":", so that an IPv6 host keeps its own
    // colons ("::1:0" is host ::1, display 0).
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        parts.protocol = std::string(name.substr(0, slash));
        name.remove_prefix(slash + 1);
    }
    const std::size_t colon = name.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    parts.host = std::string(name.substr(0, colon));
    std::string_view numbers = name.substr(colon + 1);
    const std::size_t dot = numbers.find('.');
    const std::optional<unsigned> number = parse_number(numbers.substr(0, dot), MAX_DISPLAY_NUMBER);
    if (!number)
        return std::nullopt;
    parts.number = *number;
    if (dot != std::string_view::npos) {
        const std::optional<unsigned> screen =
            parse_number(numbers.substr(dot + 1), MAX_SCREEN_NUMBER);
        if (!screen)
            return std::nullopt;
        parts.screen = *screen;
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
    return uses_local_socket(name) ? DisplayRoute::OwnLocalSocket : DisplayRoute::NoTcpPort;
}
