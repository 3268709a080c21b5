// Whole-file reads through plain descriptors, refusing what is no regular file.
#include "base/file_reading.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <variant>

#include "base/text_rules.hpp"

namespace {

Result<UniqueFd> open_for_reading(const std::string& path, int extra_flags) {
    if (path.find('\0') != std::string::npos)
        return Error::own("file name contained an unexpected NUL byte");
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags));
    if (!fd)
        return Error::os(errno);
    return fd;
}

// Room for any counter the kernel writes (20 digits and a line feed) many times over, on the
// stack; a longer text costs one more read, not a cut.
constexpr std::size_t SHORT_READ_BYTES = 256;

// pread with the interrupted attempts left out; -1 with errno on a failure.
ssize_t pread_once(int fd, char* buffer, std::size_t wanted, std::size_t offset) {
    ssize_t got = 0;
    do
        got = ::pread(fd, buffer, wanted, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got;
}

} // namespace

Result<UniqueFd> open_regular_file(const std::string& path, struct stat& status) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming ours; the descriptor's own type then decides, with no gap between
    // a check and the open.
    Result<UniqueFd> fd = open_for_reading(path, O_NONBLOCK | O_NOCTTY);
    if (!fd)
        return fd;
    if (::fstat(fd.value().get(), &status) != 0)
        return Error::os(errno);
    if (S_ISDIR(status.st_mode))
        return Error::os(EISDIR);
    if (!S_ISREG(status.st_mode))
        return Error::own("not a regular file");
    return fd;
}

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    struct stat status {};
    const Result<UniqueFd> fd = open_regular_file(path, status);
    if (!fd)
        return std::nullopt;
    Result<std::string> contents = read_to_end(fd.value().get(), max_bytes);
    if (!contents || contents.value().size() > max_bytes)
        return std::nullopt;
    return std::move(contents).value();
}

std::optional<std::string> read_text_file(const std::string& path, std::size_t max_bytes) {
    std::optional<std::string> contents = read_regular_file(path, max_bytes);
    if (contents && !is_valid_utf8(*contents))
        return std::nullopt;
    return contents;
}

std::optional<std::string> read_short_text_file(const std::string& path, std::size_t max_bytes) {
    // O_NONBLOCK: the open of a FIFO without a writer returns at once instead of waiting.
    const Result<UniqueFd> fd = open_for_reading(path, O_NONBLOCK | O_NOCTTY);
    if (!fd)
        return std::nullopt;
    // Up to one byte over the bound, so that a text over it shows itself.
    const std::size_t wanted_at_most =
        max_bytes < SHORT_READ_BYTES ? max_bytes + 1 : SHORT_READ_BYTES;
    char buffer[SHORT_READ_BYTES];
    ssize_t got = pread_once(fd.value().get(), buffer, wanted_at_most, 0);
    if (got < 0)
        return std::nullopt;
    std::string contents(buffer, static_cast<std::size_t>(got));
    // A read that filled what it asked for may have left more behind; a shorter one met the end
    // (regular files and sysfs attributes give all they have up to the size asked).
    bool more = static_cast<std::size_t>(got) == wanted_at_most;
    while (more && contents.size() <= max_bytes) {
        const std::size_t wanted = std::min(sizeof buffer, max_bytes + 1 - contents.size());
        got = pread_once(fd.value().get(), buffer, wanted, contents.size());
        if (got < 0)
            return std::nullopt;
        contents.append(buffer, static_cast<std::size_t>(got));
        more = got > 0;
    }
    if (contents.size() > max_bytes || !is_valid_utf8(contents))
        return std::nullopt;
    return contents;
}

bool path_exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}
