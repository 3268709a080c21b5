// The authority file: which file, its entries whatever pieces they come in, which cookie a
// display gets, and why there is none.
#include "x11dock/x_authority.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/x_server.hpp"

namespace {

// The families as the file stores them, written out: a family number that drifted in the code
// would otherwise drift in the tests along with it.
constexpr std::uint16_t INTERNET = 0;
constexpr std::uint16_t INTERNET6 = 6;
constexpr std::uint16_t LOCAL = 256;
// An entry of this family fits whatever address is looked for, so the address stored in it does
// not matter.
constexpr std::uint16_t WILD = 65535;

const std::string COOKIE = "0123456789abcdef";

// A case passes its own data when two entries would match, so that the result tells which of them
// was taken.
std::string mit(std::uint16_t family, const std::string& address, const std::string& number,
                const std::string& data = COOKIE) {
    return authority_entry(family, address, number, "MIT-MAGIC-COOKIE-1", data);
}

std::string ipv4(const char* text) {
    in_addr address {};
    inet_pton(AF_INET, text, &address);
    return {reinterpret_cast<const char*>(&address), 4};
}

// Sixteen raw bytes; "2001:db8::5" is mostly zeros, so here too the length must be explicit.
std::string ipv6(const char* text) {
    in6_addr address {};
    inet_pton(AF_INET6, text, &address);
    return {reinterpret_cast<const char*>(&address), 16};
}

// Owns its text, so that entries can be collected while the reader goes on taking in bytes.
// Equality compares all five fields.
struct OwnedEntry {
    std::uint16_t family;
    std::string address, number, name, data;
    bool operator==(const OwnedEntry&) const = default;
};

// The entries the reader gives for the bytes handed over in pieces of the given size.
std::vector<OwnedEntry> read_in_pieces(std::string_view bytes, std::size_t piece) {
    AuthorityEntryReader reader;
    std::vector<OwnedEntry> entries;
    for (;;) {
        // Every complete entry is taken out before the reader is asked for room again, since one
        // piece may finish several entries.
        while (const std::optional<AuthorityEntry> entry = reader.next())
            entries.push_back({entry->family, std::string(entry->address),
                               std::string(entry->number), std::string(entry->name),
                               std::string(entry->data)});
        // Checked after the entries are drained, so those completed by the last piece are still
        // returned. Whatever is left of an unfinished entry is dropped.
        if (bytes.empty())
            return entries;
        const std::span<char> space = reader.space();
        // A reader that offers no room would take nothing for ever.
        if (space.empty()) {
            ADD_FAILURE() << "no room for the bytes after entry " << entries.size();
            return entries;
        }
        // The reader may offer less room than a piece, and the last piece may be shorter, so the
        // smallest of the three counts. The same number then goes to received() and off the front
        // of the input; if they differed, bytes would be lost or read twice.
        const std::size_t count = std::min({piece, space.size(), bytes.size()});
        std::copy_n(bytes.begin(), count, space.begin());
        reader.received(count);
        bytes.remove_prefix(count);
    }
}

// XAUTHORITY goes before HOME as soon as it is set. Set but empty it is an error and does not fall
// back to HOME, even if HOME would give a path.
TEST(XAuthority, FileIsXauthorityElseTheOneInHome) {
    const struct {
        std::optional<std::string> xauthority, home;
        std::string path_or_why;
        bool found;
    } cases[] = {
        {"/run/a", "/home/u", "/run/a", true},
        {"/run/a", std::nullopt, "/run/a", true},
        {std::nullopt, "/home/u", "/home/u/.Xauthority", true},
        {"", "/home/u", "XAUTHORITY is set but empty, which names no authority file", false},
        {std::nullopt, std::nullopt, "neither XAUTHORITY nor HOME is set", false},
        {std::nullopt, "", "XAUTHORITY is not set and HOME is empty", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path_or_why);
        const Result<std::string> path = authority_file_path(c.xauthority, c.home);
        ASSERT_EQ(path.ok(), c.found);
        // One column holds either the path or the reason, and found, checked just before, says
        // which of them it must be.
        EXPECT_EQ(path.ok() ? path.value() : path.error().message, c.path_or_why);
    }
}

TEST(XAuthority, ReaderGivesTheSameEntriesWhateverPiecesTheFileComesIn) {
    // The lengths in the file are 16-bit, so no field can be longer than this.
    const std::string largest(65535, 'L');
    // The largest entry takes 2 bytes for its family and four times 2 + 65535 for its fields,
    // 262150 in all. The ten zero bytes are an entry too: family 0 and four fields of length 0. It
    // must come out as an empty entry and not be taken for the end of the file.
    const std::string file =
        authority_entry(LOCAL, "box", "0", "XDM-AUTHORIZATION-1", std::string(16, '\x01')) +
        mit(WILD, "", "12") + authority_entry(INTERNET6, largest, largest, largest, largest) +
        std::string(10, '\0') + mit(INTERNET, ipv4("192.0.2.5"), "7");
    const std::vector<OwnedEntry> expected = {
        {256, "box", "0", "XDM-AUTHORIZATION-1", std::string(16, '\x01')},
        {65535, "", "12", "MIT-MAGIC-COOKIE-1", COOKIE},
        {6, largest, largest, largest, largest},
        {0, "", "", "", ""},
        {0, ipv4("192.0.2.5"), "7", "MIT-MAGIC-COOKIE-1", COOKIE},
    };
    // One and three bytes split even the 2-byte numbers; 70000 is more than a field but less than
    // the largest entry; the last size offers the whole file, of which the reader takes as much as
    // it has room for.
    for (const std::size_t piece :
         {std::size_t {1}, std::size_t {3}, std::size_t {4096}, std::size_t {70000}, file.size()}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(read_in_pieces(file, piece), expected);
    }
    // An entry cut short is no entry, wherever the cut falls.
    const std::string two = mit(WILD, "", "12") + mit(INTERNET, ipv4("192.0.2.5"), "7");
    // The cuts run from exactly one entry to one byte short of two, so the count has to stay at
    // one throughout.
    const std::size_t first = mit(WILD, "", "12").size();
    for (const std::size_t piece : {1, 3, 4096})
        for (std::size_t cut = first; cut < two.size(); ++cut)
            EXPECT_EQ(read_in_pieces(two.substr(0, cut), piece).size(), 1u) << piece << " " << cut;
    // The largest entry in pieces of all but one byte: the reader has room for it whole.
    const std::string whole = authority_entry(WILD, largest, largest, largest, largest);
    EXPECT_EQ(read_in_pieces(whole, whole.size() - 1).size(), 1u);
}

// Each file is searched for display 3. An entry counts if its name is the MIT one, its number is
// exactly "3", so neither "30" nor "03", and its family and address together equal one of those
// given, or its family is the wildcard.
TEST(XAuthority, TakesTheFirstMitCookieForTheDisplayAndItsAddress) {
    const std::vector<AuthorityAddress> local = {{LOCAL, "box"}};
    // A TCP display may be known by several addresses, and an entry for either of these will do.
    const std::vector<AuthorityAddress> tcp = {{INTERNET6, ipv6("2001:db8::5")},
                                               {INTERNET, ipv4("192.0.2.5")}};
    // Matches in address and number, but its name is not the MIT one, so the search has to pass
    // over it and go on.
    const std::string xdm =
        authority_entry(LOCAL, "box", "3", "XDM-AUTHORIZATION-1", std::string(16, 'x'));
    const std::string largest(65535, 'L');
    const std::string largest_entry = authority_entry(LOCAL, largest, largest, largest, largest);
    const struct {
        const char* name;
        std::string file;
        std::vector<AuthorityAddress> addresses;
        // No value means that the search must fail with the message built below from the path.
        std::optional<std::string> cookie;
    } cases[] = {
        {"local host name", mit(LOCAL, "box", "3"), local, COOKIE},
        {"XDM entry first", xdm + mit(LOCAL, "box", "3"), local, COOKIE},
        {"XDM entry alone", xdm, local, std::nullopt},
        {"other host", mit(LOCAL, "other", "3"), local, std::nullopt},
        {"other display", mit(LOCAL, "box", "4") + mit(LOCAL, "box", "30"), local, std::nullopt},
        {"display number with a leading zero", mit(LOCAL, "box", "03"), local, std::nullopt},
        {"wildcard", mit(WILD, "anything", "3"), local, COOKIE},
        {"wildcard without any address", mit(WILD, "", "3"), {}, COOKIE},
        {"first match wins", mit(LOCAL, "box", "3", "first") + mit(WILD, "", "3"), local, "first"},
        {"IPv4 by address", mit(INTERNET, ipv4("192.0.2.5"), "3"), tcp, COOKIE},
        {"IPv6 by address", mit(INTERNET6, ipv6("2001:db8::5"), "3"), tcp, COOKIE},
        {"other IPv4 address", mit(INTERNET, ipv4("192.0.2.6"), "3"), tcp, std::nullopt},
        {"address bytes under another family", mit(INTERNET6, ipv4("192.0.2.5"), "3"), tcp,
         std::nullopt},
        {"local entry for a TCP display", mit(LOCAL, "box", "3"), tcp, std::nullopt},
        {"IPv4 entry for the local socket", mit(INTERNET, ipv4("192.0.2.5"), "3"), local,
         std::nullopt},
        {"a cookie cut short", mit(LOCAL, "box", "3").substr(0, 9), local, std::nullopt},
        // The largest entry the format allows, four fields of 65535 bytes, fits in the reader.
        {"the largest entry first", largest_entry + mit(LOCAL, "box", "3"), local, COOKIE},
        {"empty file", "", local, std::nullopt},
    };
    const TempDir dir;
    const std::string path = dir / "authority";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path, c.file);
        const Result<std::string> found = find_cookie(path, c.addresses, 3);
        ASSERT_EQ(found.ok(), c.cookie.has_value());
        EXPECT_EQ(found.ok() ? found.value() : found.error().message,
                  c.cookie.value_or("no entry for this display in \"" + path + "\""));
    }
}

TEST(XAuthority, FileOfAnySizeIsReadUpToItsCookie) {
    const TempDir dir;
    const std::string cookie = mit(LOCAL, "box", "3");
    const std::string other = mit(LOCAL, "box", "4");
    // Tens of gigabytes of holes after the cookie: reading them, or the file whole, would take
    // far longer than the test's time, and more memory than the machine has.
    write_file(dir / "first", cookie);
    // The shift is done in uintmax_t because 64 << 30, or 68719476736, does not fit in an int.
    std::filesystem::resize_file(dir / "first", std::uintmax_t {64} << 30);
    write_padded_authority_file(dir / "last", other, 8 << 20, cookie);
    // The nine bytes hold the family, the length and text of "box", and the length of the number,
    // but not the "3" itself. The file thus starts like the wanted entry without containing it,
    // and the complete entry is for display 4.
    write_padded_authority_file(dir / "none", cookie.substr(0, 9), 2 << 20, other);
    // Without the full size, finding the last entry would prove nothing about large files.
    ASSERT_GT(std::filesystem::file_size(dir / "last"), 8u << 20);

    const std::vector<AuthorityAddress> local = {{LOCAL, "box"}};
    EXPECT_EQ(find_cookie(dir / "first", local, 3).value(), COOKIE);
    EXPECT_EQ(find_cookie(dir / "last", local, 3).value(), COOKIE);
    // The same file also answers for display 4, so the padding hides neither entry.
    EXPECT_EQ(find_cookie(dir / "last", local, 4).value(), COOKIE);
    EXPECT_EQ(find_cookie(dir / "none", local, 3).error().message,
              "no entry for this display in \"" + dir / "none" + "\"");
}

TEST(XAuthority, SaysWhyAFileGivesNoCookie) {
    const TempDir dir;
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait for ever.
    // The test ends only if the search avoids that.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The message must show the line break as a backslash and an n, which keeps it on one line.
    const std::string strange_name = dir / "new\nline";
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {dir / "missing", std::string("\"") + dir / "missing" +
                              "\" cannot be read: No such file or directory (os error 2)"},
        {dir.path.string(),
         std::string("\"") + dir.path.string() + "\" cannot be read: Is a directory (os error 21)"},
        {dir / "fifo", std::string("\"") + dir / "fifo" + "\" is not a regular file"},
        {"/dev/zero", "\"/dev/zero\" is not a regular file"},
        {strange_name, std::string("\"") + dir / "new\\nline" +
                           "\" cannot be read: No such file or "
                           "directory (os error 2)"},
    };
    // The messages are compared whole, with path, system text and error number, so the expected
    // wording is that of Linux: 2 for a missing file, 21 for a directory.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Result<std::string> found = find_cookie(c.path, {{LOCAL, "box"}}, 3);
        ASSERT_FALSE(found.ok());
        EXPECT_EQ(found.error().message, c.why);
    }
}

TEST(XAuthority, TcpPeerIsNamedByAddressAndLoopbackByHostName) {
    const struct {
        const char* text;
        int family;
        std::uint16_t expected_family;
        std::string expected_address;
    } cases[] = {
        {"192.0.2.5", AF_INET, INTERNET, ipv4("192.0.2.5")},
        {"127.0.0.1", AF_INET, LOCAL, "box"},
        {"127.0.0.2", AF_INET, INTERNET, ipv4("127.0.0.2")},
        {"2001:db8::5", AF_INET6, INTERNET6, ipv6("2001:db8::5")},
        {"::1", AF_INET6, LOCAL, "box"},
        {"::ffff:192.0.2.5", AF_INET6, INTERNET, ipv4("192.0.2.5")},
        {"::ffff:127.0.0.1", AF_INET6, LOCAL, "box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Large enough and suitably aligned for both kinds of address. It starts out zeroed, so
        // the port stays 0, and the result does not depend on one.
        sockaddr_storage storage {};
        socklen_t length = 0;
        if (c.family == AF_INET) {
            auto* address = reinterpret_cast<sockaddr_in*>(&storage);
            address->sin_family = AF_INET;
            inet_pton(AF_INET, c.text, &address->sin_addr);
            length = sizeof *address;
        } else {
            auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
            address->sin6_family = AF_INET6;
            inet_pton(AF_INET6, c.text, &address->sin6_addr);
            length = sizeof *address;
        }
        const auto* peer = reinterpret_cast<const sockaddr*>(&storage);
        const std::optional<AuthorityAddress> named = tcp_authority_address(peer, length, "box");
        ASSERT_TRUE(named);
        EXPECT_EQ(named->family, c.expected_family);
        EXPECT_EQ(named->address, c.expected_address);
        // One byte less than the structure of its family is refused, so a truncated address is not
        // read past its end.
        EXPECT_FALSE(tcp_authority_address(peer, length - 1, "box"));
    }
    // A Unix socket peer has no TCP address, so it gets no name here, not even the host name
    // passed in.
    sockaddr unix_peer {};
    unix_peer.sa_family = AF_UNIX;
    EXPECT_FALSE(tcp_authority_address(&unix_peer, sizeof unix_peer, "box"));
}

} // namespace
