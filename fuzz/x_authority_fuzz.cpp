// Authority files: any bytes parse into entries that, written back, are exactly the start of
// the file, and the cookie chosen is one of them: an MIT-MAGIC-COOKIE-1 for the display.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "x11dock/x_authority.hpp"

namespace {

void put_field(std::string& out, const std::string& field) {
    out += static_cast<char>(field.size() >> 8);
    out += static_cast<char>(field.size() & 0xff);
    out += field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<AuthorityEntry> entries = parse_authority(bytes);
    std::string written;
    for (const AuthorityEntry& entry : entries) {
        written += static_cast<char>(entry.family >> 8);
        written += static_cast<char>(entry.family & 0xff);
        for (const std::string* field : {&entry.address, &entry.number, &entry.name, &entry.data})
            put_field(written, *field);
    }
    if (bytes.substr(0, written.size()) != written)
        std::abort();
    // What is left is less than one more entry.
    if (!parse_authority(bytes.substr(written.size())).empty())
        std::abort();

    const std::vector<AuthorityAddress> addresses = {
        {FAMILY_LOCAL, "box"}, {FAMILY_INTERNET, std::string("\xc0\0\2\5", 4)}};
    for (const unsigned display : {0u, 3u}) {
        const std::optional<AuthorityEntry> cookie = find_cookie(entries, addresses, display);
        if (cookie &&
            (cookie->name != MIT_MAGIC_COOKIE || cookie->number != std::to_string(display)))
            std::abort();
    }
    return 0;
}
