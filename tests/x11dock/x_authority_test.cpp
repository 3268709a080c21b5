// The authority file: which file, its entries, and which cookie a display gets.
#include "x11dock/x_authority.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>

#include "support/x_server.hpp"

namespace {

const std::string COOKIE = "0123456789abcdef";

std::string mit(std::uint16_t family, const std::string& address, const std::string& number,
                const std::string& data = COOKIE) {
    return authority_entry(family, address, number, std::string(MIT_MAGIC_COOKIE), data);
}

std::string ipv4(const char* text) {
    in_addr address {};
    inet_pton(AF_INET, text, &address);
    return {reinterpret_cast<const char*>(&address), 4};
}

std::string ipv6(const char* text) {
    in6_addr address {};
    inet_pton(AF_INET6, text, &address);
    return {reinterpret_cast<const char*>(&address), 16};
}

TEST(XAuthority, FileIsXauthorityElseTheOneInHome) {
    EXPECT_EQ(authority_file_path("/run/a", "/home/u"), "/run/a");
    EXPECT_EQ(authority_file_path(std::nullopt, "/home/u"), "/home/u/.Xauthority");
    EXPECT_EQ(authority_file_path("", "/home/u"), "/home/u/.Xauthority");
    EXPECT_EQ(authority_file_path(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(authority_file_path(std::nullopt, ""), std::nullopt);
}

TEST(XAuthority, ParsesEntriesUpToTheFirstIncompleteOne) {
    const std::string two =
        authority_entry(FAMILY_LOCAL, "box", "0", "XDM-AUTHORIZATION-1", std::string(16, '\x01')) +
        mit(FAMILY_WILD, "", "12");
    const std::vector<AuthorityEntry> entries = parse_authority(two);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].family, FAMILY_LOCAL);
    EXPECT_EQ(entries[0].address, "box");
    EXPECT_EQ(entries[0].number, "0");
    EXPECT_EQ(entries[0].name, "XDM-AUTHORIZATION-1");
    EXPECT_EQ(entries[0].data, std::string(16, '\x01'));
    EXPECT_EQ(entries[1].family, FAMILY_WILD);
    EXPECT_EQ(entries[1].number, "12");
    EXPECT_EQ(entries[1].name, MIT_MAGIC_COOKIE);
    EXPECT_EQ(entries[1].data, COOKIE);

    // Every way of cutting the second entry short keeps the first one alone.
    const std::size_t first =
        authority_entry(FAMILY_LOCAL, "box", "0", "XDM-AUTHORIZATION-1", std::string(16, '\x01'))
            .size();
    for (std::size_t cut = first; cut < two.size(); ++cut)
        EXPECT_EQ(parse_authority(two.substr(0, cut)).size(), 1u) << cut;
    EXPECT_TRUE(parse_authority("").empty());
    EXPECT_TRUE(parse_authority(std::string("\x01\x00\xff\xff", 4)).empty());
    // A run of zero bytes is entries with empty fields, 10 bytes each, and nothing more.
    EXPECT_EQ(parse_authority(std::string(1000, '\0')).size(), 100u);
}

TEST(XAuthority, TakesTheFirstMitCookieForTheDisplayAndItsAddress) {
    const std::vector<AuthorityAddress> local = {{FAMILY_LOCAL, "box"}};
    const std::vector<AuthorityAddress> tcp = {{FAMILY_INTERNET6, ipv6("2001:db8::5")},
                                               {FAMILY_INTERNET, ipv4("192.0.2.5")}};
    const std::string xdm =
        authority_entry(FAMILY_LOCAL, "box", "3", "XDM-AUTHORIZATION-1", std::string(16, 'x'));
    const struct {
        const char* name;
        std::string file;
        std::vector<AuthorityAddress> addresses;
        std::optional<std::string> cookie;
    } cases[] = {
        {"local host name", mit(FAMILY_LOCAL, "box", "3"), local, COOKIE},
        {"XDM entry first", xdm + mit(FAMILY_LOCAL, "box", "3"), local, COOKIE},
        {"XDM entry alone", xdm, local, std::nullopt},
        {"other host", mit(FAMILY_LOCAL, "other", "3"), local, std::nullopt},
        {"other display", mit(FAMILY_LOCAL, "box", "4") + mit(FAMILY_LOCAL, "box", "30"), local,
         std::nullopt},
        {"display number with a leading zero", mit(FAMILY_LOCAL, "box", "03"), local, std::nullopt},
        {"wildcard", mit(FAMILY_WILD, "anything", "3"), local, COOKIE},
        {"wildcard without any address", mit(FAMILY_WILD, "", "3"), {}, COOKIE},
        {"first match wins", mit(FAMILY_LOCAL, "box", "3", "first") + mit(FAMILY_WILD, "", "3"),
         local, "first"},
        {"IPv4 by address", mit(FAMILY_INTERNET, ipv4("192.0.2.5"), "3"), tcp, COOKIE},
        {"IPv6 by address", mit(FAMILY_INTERNET6, ipv6("2001:db8::5"), "3"), tcp, COOKIE},
        {"other IPv4 address", mit(FAMILY_INTERNET, ipv4("192.0.2.6"), "3"), tcp, std::nullopt},
        {"address bytes under another family", mit(FAMILY_INTERNET6, ipv4("192.0.2.5"), "3"), tcp,
         std::nullopt},
        {"local entry for a TCP display", mit(FAMILY_LOCAL, "box", "3"), tcp, std::nullopt},
        {"IPv4 entry for the local socket", mit(FAMILY_INTERNET, ipv4("192.0.2.5"), "3"), local,
         std::nullopt},
        {"empty file", "", local, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<AuthorityEntry> found =
            find_cookie(parse_authority(c.file), c.addresses, 3);
        ASSERT_EQ(found.has_value(), c.cookie.has_value());
        if (found) {
            EXPECT_EQ(found->name, MIT_MAGIC_COOKIE);
            EXPECT_EQ(found->data, *c.cookie);
        }
    }
}

TEST(XAuthority, TcpPeerIsNamedByAddressAndLoopbackByHostName) {
    const struct {
        const char* text;
        int family;
        std::uint16_t expected_family;
        std::string expected_address;
    } cases[] = {
        {"192.0.2.5", AF_INET, FAMILY_INTERNET, ipv4("192.0.2.5")},
        {"127.0.0.1", AF_INET, FAMILY_LOCAL, "box"},
        {"127.0.0.2", AF_INET, FAMILY_INTERNET, ipv4("127.0.0.2")},
        {"2001:db8::5", AF_INET6, FAMILY_INTERNET6, ipv6("2001:db8::5")},
        {"::1", AF_INET6, FAMILY_LOCAL, "box"},
        {"::ffff:192.0.2.5", AF_INET6, FAMILY_INTERNET, ipv4("192.0.2.5")},
        {"::ffff:127.0.0.1", AF_INET6, FAMILY_LOCAL, "box"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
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
        EXPECT_FALSE(tcp_authority_address(peer, length - 1, "box"));
    }
    sockaddr unix_peer {};
    unix_peer.sa_family = AF_UNIX;
    EXPECT_FALSE(tcp_authority_address(&unix_peer, sizeof unix_peer, "box"));
}

} // namespace
