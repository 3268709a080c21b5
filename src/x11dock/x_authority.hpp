// The X authority file: which file, its entries, and the MIT-MAGIC-COOKIE-1 that fits a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <vector>

// Address families as the authority file stores them.
inline constexpr std::uint16_t FAMILY_INTERNET = 0;
inline constexpr std::uint16_t FAMILY_INTERNET6 = 6;
inline constexpr std::uint16_t FAMILY_LOCAL = 256; // the address is a host name
inline constexpr std::uint16_t FAMILY_WILD = 65535;

inline constexpr std::string_view MIT_MAGIC_COOKIE = "MIT-MAGIC-COOKIE-1";

// A real authority file holds a few entries of some dozens of bytes each; one larger than this
// is not one, and reading it would only cost time.
inline constexpr std::size_t MAX_AUTHORITY_FILE_BYTES = 1 << 20;

struct AuthorityEntry {
    std::uint16_t family = 0;
    std::string address; // host name for FAMILY_LOCAL, 4 or 16 address bytes for TCP
    std::string number;  // the display number in decimal
    std::string name;    // the authorization protocol
    std::string data;    // the cookie
};

// One way the display is reached, as an entry would name it.
struct AuthorityAddress {
    std::uint16_t family = 0;
    std::string address;
};

// The file to read: XAUTHORITY, else .Xauthority in HOME; nothing when neither is set.
std::optional<std::string> authority_file_path(const std::optional<std::string>& xauthority,
                                               const std::optional<std::string>& home);

// The entries of an authority file, in order. Each is a big-endian 16-bit family followed by
// four fields (address, display number, protocol name, data), each a big-endian 16-bit length
// and its bytes. Reading stops at an entry that the bytes do not hold whole.
std::vector<AuthorityEntry> parse_authority(std::string_view bytes);

// The first MIT-MAGIC-COOKIE-1 entry, in file order, for the display number that names one of
// the addresses or is a wildcard (FAMILY_WILD). Other protocols are skipped: the connection
// offers MIT-MAGIC-COOKIE-1 alone.
std::optional<AuthorityEntry> find_cookie(const std::vector<AuthorityEntry>& entries,
                                          const std::vector<AuthorityAddress>& addresses,
                                          unsigned display_number);

// How an entry names the server at the far end of a TCP connection: its IPv4 or IPv6 address,
// or, for the loopback address, this machine's host name, as for the local socket (libxcb
// and Xlib do the same). An IPv4 address mapped into IPv6 counts as the IPv4 one. Nothing for
// any other kind of address.
std::optional<AuthorityAddress> tcp_authority_address(const sockaddr* peer, socklen_t length,
                                                      const std::string& host_name);
