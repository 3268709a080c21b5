// Reading and writing through plain descriptors, and unbuffered standard error.
#include "base/descriptors.hpp"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unistd.h>

namespace {

// The first room read into; most answers (a font path, a refusal, a config file) fit.
constexpr std::size_t READ_CHUNK_BYTES = 512;

} // namespace

void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

Result<std::string> read_to_end(int fd, std::size_t max_bytes) try {
    // Read straight into the string, whose room doubles as it fills: a buffer on the stack
    // would stay resident for the rest of the run, though only start-up reads this way.
    std::string contents;
    std::size_t filled = 0;
    while (filled <= max_bytes) {
        if (filled == contents.size())
            contents.resize(filled +
                            std::min(std::max(filled, READ_CHUNK_BYTES), max_bytes + 1 - filled));
        const ssize_t got = ::read(fd, contents.data() + filled, contents.size() - filled);
        if (got > 0)
            filled += static_cast<std::size_t>(got);
        else if (got == 0)
            break;
        else if (errno != EINTR)
            return Error::os(errno);
    }
    contents.resize(filled);
    return contents;
} catch (const std::bad_alloc&) {
    return Error::os(ENOMEM);
}

Result<void> write_all(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return Error::os(errno, "cannot write " + path);
        if (written == 0)
            return Error::own("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

void print_err(std::string_view text) {
    // Nobody is left to tell when standard error itself fails.
    (void)write_all(STDERR_FILENO, text, "standard error");
}
