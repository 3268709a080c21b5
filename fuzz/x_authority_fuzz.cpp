// Authority files: the first byte picks how the rest is cut into pieces for the entry reader.
// Whatever the pieces, the entries are the same ones, written back they are exactly the start
// of the file, and what is left holds no entry; the cookie found in the file (read through a
// memory file, as a real one would be) is the data of the first entry that fits the display.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

#include "x11dock/x_authority.hpp"

namespace {

struct OwnedEntry {
    std::uint16_t family;
    std::string address, number, name, data;
    bool operator==(const OwnedEntry&) const = default;
};

// The entries of the bytes, handed to the reader in pieces whose sizes follow from pattern.
std::vector<OwnedEntry> read_in_pieces(std::string_view bytes, unsigned pattern) {
    AuthorityEntryReader reader;
    std::vector<OwnedEntry> entries;
    for (unsigned piece = 1;; ++piece) {
        while (const std::optional<AuthorityEntry> entry = reader.next())
            entries.push_back({entry->family, std::string(entry->address),
                               std::string(entry->number), std::string(entry->name),
                               std::string(entry->data)});
        if (bytes.empty())
            return entries;
        const std::span<char> space = reader.space();
        if (space.empty())
            std::abort();
        const std::size_t size = 1 + (pattern * piece) % 61;
        const std::size_t count = std::min({size, space.size(), bytes.size()});
        std::copy_n(bytes.begin(), count, space.begin());
        reader.received(count);
        bytes.remove_prefix(count);
    }
}

void put_u16(std::string& out, std::size_t value) {
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xff);
}

// The bytes as a file that find_cookie opens by name, like any other.
std::string as_file(std::string_view bytes) {
    static const int fd = memfd_create("authority", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::vector<OwnedEntry> entries = read_in_pieces(bytes, data[0]);
    if (read_in_pieces(bytes, 0) != entries)
        std::abort();
    std::string written;
    for (const OwnedEntry& entry : entries) {
        put_u16(written, entry.family);
        for (const std::string* field : {&entry.address, &entry.number, &entry.name, &entry.data}) {
            put_u16(written, field->size());
            written += *field;
        }
    }
    if (bytes.substr(0, written.size()) != written)
        std::abort();
    if (!read_in_pieces(bytes.substr(written.size()), data[0]).empty())
        std::abort();

    const std::string path = as_file(bytes);
    const std::vector<AuthorityAddress> addresses = {{256, "box"},
                                                     {0, std::string("\xc0\0\2\5", 4)}};
    for (const unsigned display : {0u, 3u}) {
        std::optional<std::string> first;
        for (const OwnedEntry& entry : entries) {
            const AuthorityEntry view {entry.family, entry.address, entry.number, entry.name,
                                       entry.data};
            if (cookie_fits(view, addresses, display)) {
                if (entry.name != "MIT-MAGIC-COOKIE-1" || entry.number != std::to_string(display))
                    std::abort();
                first = entry.data;
                break;
            }
        }
        const Result<std::string> found = find_cookie(path, addresses, display);
        if (found.ok() != first.has_value() || (first && found.value() != *first))
            std::abort();
        if (!found.ok() && found.error().message != "no entry for this display in \"" + path + "\"")
            std::abort();
    }
    return 0;
}
