// Standard error goes into a file in memory while connecting, and back afterwards; what was
// written there is cut to what can be the server's own words.
#include "x11dock/refusal_capture.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

#include <X11/Xauth.h>

#include "base/result.hpp"

RefusalCapture::RefusalCapture() {
    // Two descriptors at most, one of them for a moment: the saved standard error, and the
    // file until it sits on standard error. The connection needs its socket besides, and
    // libXau the authority file for a moment.
    saved_ = UniqueFd(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!saved_) {
        error_ = errno;
        return;
    }
    const UniqueFd file(::memfd_create("wireGauge-refusal", MFD_CLOEXEC));
    if (!file || ::dup2(file.get(), STDERR_FILENO) < 0) {
        error_ = errno;
        saved_.reset();
        return;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    size_signal_changed_ = ::sigaction(SIGXFSZ, &ignore, &saved_size_signal_) == 0;
}

std::string RefusalCapture::finish() {
    if (!saved_)
        return {};
    // Standard error is still the file: read from its start, then put it back.
    Result<std::string> text = ::lseek(STDERR_FILENO, 0, SEEK_SET) == 0
                                   ? read_to_end(STDERR_FILENO)
                                   : Result<std::string>(Error::os(errno));
    restore();
    return text ? refusal_reason(text.value()) : std::string();
}

void RefusalCapture::restore() {
    if (!saved_)
        return;
    ::dup2(saved_.get(), STDERR_FILENO);
    saved_.reset();
    if (size_signal_changed_)
        ::sigaction(SIGXFSZ, &saved_size_signal_, nullptr);
    size_signal_changed_ = false;
}

std::string cut_reason(std::string_view written, std::string_view secret) {
    std::string_view reason = written.substr(0, written.find('\0'));
    if (secret.empty())
        return std::string(reason);
    const std::size_t run = std::min(MIN_SECRET_RUN, secret.size());
    for (std::size_t at = 0; at + run <= reason.size(); ++at)
        if (secret.find(reason.substr(at, run)) != std::string_view::npos)
            return std::string(reason.substr(0, at));
    return std::string(reason);
}

std::string refusal_reason(std::string_view written) {
    std::string reason = cut_reason(written, {});
    const char* const path = XauFileName();
    if (reason.empty() || path == nullptr)
        return reason;
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rbe"), std::fclose);
    if (!file)
        return reason;
    while (Xauth* const entry = XauReadAuth(file.get())) {
        reason = cut_reason(reason, {entry->data, entry->data_length});
        XauDisposeAuth(entry);
    }
    return reason;
}
