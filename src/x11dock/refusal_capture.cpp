// libxcb writes a server's refusal raw to standard error: escapes reach the terminal, off our line.
// Standard error goes into a pipe while connecting, and back afterwards.
#include "x11dock/refusal_capture.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "base/result.hpp"

RefusalCapture::RefusalCapture() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    UniqueFd read_end(ends[0]);
    const UniqueFd write_end(ends[1]);
    saved_ = UniqueFd(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
    if (saved_ && ::dup2(write_end.get(), STDERR_FILENO) >= 0)
        read_end_ = std::move(read_end);
    else
        restore();
}

std::string RefusalCapture::finish() {
    restore();
    if (!read_end_)
        return {};
    Result<std::string> text = read_to_end(read_end_.get());
    return text ? std::move(text).value() : std::string();
}

void RefusalCapture::restore() {
    if (!saved_)
        return;
    ::dup2(saved_.get(), STDERR_FILENO);
    saved_.reset();
}
