// Whole-file reads through plain descriptors, and unbuffered standard error.
#include "text/files.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/text_rules.hpp"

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

Result<std::string> read_to_end(int fd, std::size_t max_bytes) {
    std::string contents;
    char buffer[16384];
    while (contents.size() <= max_bytes) {
        const ssize_t got =
            ::read(fd, buffer, std::min(sizeof buffer, max_bytes + 1 - contents.size()));
        if (got > 0)
            contents.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0)
            break;
        else if (errno != EINTR)
            return Error::os(errno);
    }
    return contents;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

Result<std::string> read_whole_file(const std::string& path, std::size_t max_bytes) {
    const Result<UniqueFd> fd = open_for_reading(path, 0);
    if (!fd)
        return fd.error();
    return read_to_end(fd.value().get(), max_bytes);
}

std::optional<std::string> read_text_file(const std::string& path) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming ours; the descriptor's own type then decides, with no gap between
    // a check and the open.
    const Result<UniqueFd> fd = open_for_reading(path, O_NONBLOCK | O_NOCTTY);
    if (!fd)
        return std::nullopt;
    struct stat status {};
    if (::fstat(fd.value().get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    Result<std::string> contents = read_to_end(fd.value().get());
    if (!contents || !is_valid_utf8(contents.value()))
        return std::nullopt;
    return std::move(contents).value();
}

void print_err(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}
