// The X authority file: which file, its entries, and the MIT-MAGIC-COOKIE-1 that fits a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <vector>

#include "base/result.hpp"

// Address families as the authority file stores them.
inline constexpr std::uint16_t FAMILY_INTERNET = 0;
inline constexpr std::uint16_t FAMILY_INTERNET6 = 6;
inline constexpr std::uint16_t FAMILY_LOCAL = 256; // the address is a host name
inline constexpr std::uint16_t FAMILY_WILD = 65535;

inline constexpr std::string_view MIT_MAGIC_COOKIE = "MIT-MAGIC-COOKIE-1";

// The largest entry: the family, then four fields of a 16-bit length and up to 65535 bytes.
inline constexpr std::size_t MAX_AUTHORITY_ENTRY_BYTES = 2 + 4 * (2 + 65535);

// One entry as it lies in the bytes read: a big-endian 16-bit family followed by four fields
// (address, display number, protocol name, data), each a big-endian 16-bit length and its
// bytes.
struct AuthorityEntry {
    std::uint16_t family = 0;
    std::string_view address; // host name for FAMILY_LOCAL, 4 or 16 address bytes for TCP
    std::string_view number;  // the display number in decimal
    std::string_view name;    // the authorization protocol
    std::string_view data;    // the cookie
};

// Cuts an authority file, handed over in pieces of any size, into its entries, in order. It
// holds the bytes of one entry at a time, in a buffer that grows only as far as the largest
// entry needs, so a file of any size is read in the same memory.
class AuthorityEntryReader {
  public:
    AuthorityEntryReader();

    // The next entry that the bytes received hold whole; nothing until more bytes come. Its
    // fields point into the reader and stay valid until space() is called.
    std::optional<AuthorityEntry> next();
    // Where the next bytes go. After next() has given nothing, it has room for at least one.
    std::span<char> space();
    // Counts the first count bytes of space() as received.
    void received(std::size_t count);

  private:
    std::vector<char> buffer_;
    std::size_t start_ = 0; // the first byte not yet given out in an entry
    std::size_t end_ = 0;   // the end of the bytes received
};

// One way the display is reached, as an entry would name it.
struct AuthorityAddress {
    std::uint16_t family = 0;
    std::string address;
};

// True for an MIT-MAGIC-COOKIE-1 entry of the display number that names one of the addresses
// or is a wildcard (FAMILY_WILD). Other protocols never fit: the connection offers
// MIT-MAGIC-COOKIE-1 alone.
bool cookie_fits(const AuthorityEntry& entry, const std::vector<AuthorityAddress>& addresses,
                 unsigned display_number);

// The file to read: XAUTHORITY when it is set, else .Xauthority in HOME. XAUTHORITY set but
// empty names no file at all, as for the X library's own clients. When there is no file, the
// error says why in words that follow "no cookie was sent: ".
Result<std::string> authority_file_path(const std::optional<std::string>& xauthority,
                                        const std::optional<std::string>& home);

// The data of the first entry in the file that fits (cookie_fits), reading entry by entry
// only as far as that one. The file is opened without waiting and must be a regular file. When
// there is no such entry, the error says why: the file cannot be read (and the reason), it is
// not a regular file, or it holds no entry for this display.
Result<std::string> find_cookie(const std::string& path,
                                const std::vector<AuthorityAddress>& addresses,
                                unsigned display_number);

// How an entry names the server at the far end of a TCP connection: its IPv4 or IPv6 address,
// or, for the loopback address, this machine's host name, as for the local socket (libxcb
// and Xlib do the same). An IPv4 address mapped into IPv6 counts as the IPv4 one. Nothing for
// any other kind of address.
std::optional<AuthorityAddress> tcp_authority_address(const sockaddr* peer, socklen_t length,
                                                      const std::string& host_name);
