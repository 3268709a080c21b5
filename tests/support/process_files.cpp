// Reading /proc files on descriptors, so that a process's end is a plain answer.
#include "support/process_files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <utility>

#include "base/descriptors.hpp"
#include "base/result.hpp"

std::optional<std::string> read_process_file(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    return read_opened_process_file(fd.get());
}

std::optional<std::string> read_opened_process_file(int fd) {
    Result<std::string> text = read_to_end(fd);
    if (text.ok())
        return std::move(text.value());
    // ESRCH: the process ended after the open; EACCES and EPERM: it became another user's,
    // through a set-user-ID program.
    const int code = text.error().os_code;
    if (code == ESRCH || code == ENOENT || code == EACCES || code == EPERM)
        return std::nullopt;
    throw std::runtime_error(std::string("cannot read a /proc file: ") + std::strerror(code));
}
