// Whole-file reads through plain descriptors, refusing what is no regular file.
#include "base/file_reading.hpp"

#include <cerrno>
#include <fcntl.h>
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

bool path_exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}
