// Standard error redirected into an unnamed temporary file for the life of the capture.
#include "support/capture_stderr.hpp"

#include <cstddef>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

// Keeps a duplicate of descriptor 2 while that points at the file, so that the destructor can put
// the old target back; text() reads the file meanwhile.
CaptureStderr::CaptureStderr() {
    saved_fd_ = ::dup(STDERR_FILENO);
    file_fd_ = ::open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (saved_fd_ < 0 || file_fd_ < 0 || ::dup2(file_fd_, STDERR_FILENO) < 0)
        throw std::runtime_error("cannot capture standard error");
}

CaptureStderr::~CaptureStderr() {
    ::dup2(saved_fd_, STDERR_FILENO);
    ::close(saved_fd_);
    ::close(file_fd_);
}

std::string CaptureStderr::text() const {
    std::string text;
    char buffer[4096];
    for (off_t offset = 0;;) {
        // Reading at an explicit offset leaves the file position alone: descriptor 2 shares it, so
        // later messages still land at the end.
        const ssize_t got = ::pread(file_fd_, buffer, sizeof buffer, offset);
        if (got <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}
