// Reading the X authority file entry by entry and choosing the cookie for a display, with no X
// connection.
#include "x11dock/x_authority.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "base/descriptors.hpp"
#include "base/error.hpp"
#include "base/file_reading.hpp"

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
std::optional<std::string_view> take_field(std::string_view& rest) {
    const std::optional<std::uint16_t> length = take_u16(rest);
    if (!length || rest.size() < *length)
        return std::nullopt;
    const std::string_view field = rest.substr(0, *length);
    rest.remove_prefix(*length);
    return field;
}

} // namespace

// Read in blocks of 64 KiB: a file of thousands of entries before the one that fits costs a
// read for every 64 KiB rather than for every 1 KiB, and the blocks stay below the bound of
// the largest entry. The buffer grows for a larger entry, up to that bound.
AuthorityEntryReader::AuthorityEntryReader() : buffer_(std::size_t {64} * 1024) {}

std::optional<AuthorityEntry> AuthorityEntryReader::next() {
    std::string_view rest(buffer_.data() + start_, end_ - start_);
    const std::optional<std::uint16_t> family = take_u16(rest);
    if (!family)
        return std::nullopt;
    AuthorityEntry entry;
    entry.family = *family;
    for (std::string_view* field : {&entry.address, &entry.number, &entry.name, &entry.data}) {
        const std::optional<std::string_view> taken = take_field(rest);
        if (!taken)
            return std::nullopt;
        *field = *taken;
    }
    start_ = end_ - rest.size();
    return entry;
}

std::span<char> AuthorityEntryReader::space() {
    // What is left is the start of an entry: moved to the front, it leaves room for the rest,
    // unless it fills the buffer, which then doubles. An entry is never larger than
    // MAX_AUTHORITY_ENTRY_BYTES, so neither is the buffer.
    if (start_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
        end_ -= start_;
        start_ = 0;
    }
    if (end_ == buffer_.size())
        buffer_.resize(std::min(buffer_.size() * 2, MAX_AUTHORITY_ENTRY_BYTES));
    return std::span<char>(buffer_).subspan(end_);
}

void AuthorityEntryReader::received(std::size_t count) {
    end_ += count;
}

bool cookie_fits(const AuthorityEntry& entry, const std::vector<AuthorityAddress>& addresses,
                 unsigned display_number) {
    if (entry.name != MIT_MAGIC_COOKIE || entry.number != std::to_string(display_number))
        return false;
    if (entry.family == FAMILY_WILD)
        return true;
    for (const AuthorityAddress& address : addresses)
        if (entry.family == address.family && entry.address == address.address)
            return true;
    return false;
}

Result<std::string> authority_file_path(const std::optional<std::string>& xauthority,
                                        const std::optional<std::string>& home) {
    if (xauthority && xauthority->empty())
        return Error::own("XAUTHORITY is set but empty, which names no authority file");
    if (xauthority)
        return *xauthority;
    if (!home)
        return Error::own("neither XAUTHORITY nor HOME is set");
    if (home->empty())
        return Error::own("XAUTHORITY is not set and HOME is empty");
    return *home + "/.Xauthority";
}

Result<std::string> find_cookie(const std::string& path,
                                const std::vector<AuthorityAddress>& addresses,
                                unsigned display_number) {
    const auto unreadable = [&](const Error& why) {
        return Error::own(quoted(path) + " cannot be read: " + error_text(why));
    };
    struct stat status {};
    const Result<UniqueFd> fd = open_regular_file(path, status);
    if (!fd && fd.error().kind == Error::Kind::Own)
        return Error::own(quoted(path) + " is not a regular file");
    if (!fd)
        return unreadable(fd.error());
    AuthorityEntryReader entries;
    for (;;) {
        while (const std::optional<AuthorityEntry> entry = entries.next())
            if (cookie_fits(*entry, addresses, display_number))
                return std::string(entry->data);
        const std::span<char> space = entries.space();
        const ssize_t got = ::read(fd.value().get(), space.data(), space.size());
        if (got > 0)
            entries.received(static_cast<std::size_t>(got));
        else if (got == 0)
            return Error::own("no entry for this display in " + quoted(path));
        else if (errno != EINTR)
            return unreadable(Error::os(errno));
    }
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
