// Reading the X authority file and choosing the cookie for a display, with no X connection.
#include "x11dock/x_authority.hpp"

#include <cstring>
#include <netinet/in.h>
#include <utility>

namespace {

// Takes a big-endian 16-bit number off the front of rest.
std::optional<std::uint16_t> take_u16(std::string_view& rest) {
    if (rest.size() < 2)
        return std::nullopt;
    const auto value = static_cast<std::uint16_t>(static_cast<unsigned char>(rest[0]) << 8 |
                                                  static_cast<unsigned char>(rest[1]));
    rest.remove_prefix(2);
    return value;
}

// Takes a length-prefixed field off the front of rest.
std::optional<std::string> take_field(std::string_view& rest) {
    const std::optional<std::uint16_t> length = take_u16(rest);
    if (!length || rest.size() < *length)
        return std::nullopt;
    std::string field(rest.substr(0, *length));
    rest.remove_prefix(*length);
    return field;
}

} // namespace

std::optional<std::string> authority_file_path(const std::optional<std::string>& xauthority,
                                               const std::optional<std::string>& home) {
    if (xauthority && !xauthority->empty())
        return *xauthority;
    if (home && !home->empty())
        return *home + "/.Xauthority";
    return std::nullopt;
}

std::vector<AuthorityEntry> parse_authority(std::string_view bytes) {
    std::vector<AuthorityEntry> entries;
    for (;;) {
        AuthorityEntry entry;
        const std::optional<std::uint16_t> family = take_u16(bytes);
        std::optional<std::string> fields[4];
        if (!family)
            return entries;
        for (std::optional<std::string>& field : fields)
            if (!(field = take_field(bytes)))
                return entries;
        entry.family = *family;
        entry.address = std::move(*fields[0]);
        entry.number = std::move(*fields[1]);
        entry.name = std::move(*fields[2]);
        entry.data = std::move(*fields[3]);
        entries.push_back(std::move(entry));
    }
}

std::optional<AuthorityEntry> find_cookie(const std::vector<AuthorityEntry>& entries,
                                          const std::vector<AuthorityAddress>& addresses,
                                          unsigned display_number) {
    const std::string number = std::to_string(display_number);
    for (const AuthorityEntry& entry : entries) {
        if (entry.name != MIT_MAGIC_COOKIE || entry.number != number)
            continue;
        if (entry.family == FAMILY_WILD)
            return entry;
        for (const AuthorityAddress& address : addresses)
            if (entry.family == address.family && entry.address == address.address)
                return entry;
    }
    return std::nullopt;
}

std::optional<AuthorityAddress> tcp_authority_address(const sockaddr* peer, socklen_t length,
                                                      const std::string& host_name) {
    std::string ipv4;
    if (peer->sa_family == AF_INET6 && length >= sizeof(sockaddr_in6)) {
        sockaddr_in6 ipv6;
        std::memcpy(&ipv6, peer, sizeof ipv6);
        if (IN6_IS_ADDR_LOOPBACK(&ipv6.sin6_addr))
            return AuthorityAddress {FAMILY_LOCAL, host_name};
        const std::string bytes(reinterpret_cast<const char*>(&ipv6.sin6_addr), 16);
        if (!IN6_IS_ADDR_V4MAPPED(&ipv6.sin6_addr))
            return AuthorityAddress {FAMILY_INTERNET6, bytes};
        ipv4 = bytes.substr(12);
    } else if (peer->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
        sockaddr_in address;
        std::memcpy(&address, peer, sizeof address);
        ipv4.assign(reinterpret_cast<const char*>(&address.sin_addr), 4);
    } else {
        return std::nullopt;
    }
    if (ipv4 == std::string_view("\x7f\x00\x00\x01", 4))
        return AuthorityAddress {FAMILY_LOCAL, host_name};
    return AuthorityAddress {FAMILY_INTERNET, ipv4};
}
