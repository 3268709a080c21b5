// Whole-file reads through plain descriptors, and unbuffered standard error.
#include "text/files.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "text/text_rules.hpp"

Result<std::string> read_whole_file(const std::string& path, std::size_t max_bytes) {
    if (path.find('\0') != std::string::npos)
        return Error::own("file name contained an unexpected NUL byte");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Error::os(errno);
    std::string contents;
    char buffer[16384];
    while (contents.size() <= max_bytes) {
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, max_bytes + 1 - contents.size()));
        if (got > 0) {
            contents.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            return Error::os(error);
        }
    }
    ::close(fd);
    return contents;
}

std::optional<std::string> read_text_file(const std::string& path) {
    Result<std::string> contents = read_whole_file(path);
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
