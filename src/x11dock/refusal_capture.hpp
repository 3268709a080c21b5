// libxcb writes a server's refusal raw to standard error: escapes reach the terminal, off our
// line, and a reason length larger than what the server sent is copied from past the end of
// libxcb's buffer, out of whatever the heap holds there (its copy of the cookie it just sent).
#pragma once

#include <cstddef>
#include <signal.h>
#include <string>
#include <string_view>

#include "base/descriptors.hpp"

// While it lives, standard error is an anonymous file in memory instead, so that the failure
// reads as one line that carries the reason. A file, not a pipe: libxcb writes the reason with
// one write that it never repeats, and a status-2 reason is 4 times its 16-bit length field,
// up to 262,140 bytes, four times a pipe's default buffer; a file takes all of it. A file
// size limit cuts the write short instead of killing the dock with SIGXFSZ.
class RefusalCapture {
  public:
    RefusalCapture();
    ~RefusalCapture() { restore(); }
    RefusalCapture(const RefusalCapture&) = delete;
    RefusalCapture& operator=(const RefusalCapture&) = delete;

    // 0 while standard error is captured; otherwise why it could not be (EMFILE where no
    // descriptor is left), and then nothing may be started that writes to standard error.
    int error() const { return error_; }

    // Puts standard error back and gives what was written meanwhile, cut to what can be the
    // server's own words (see refusal_reason).
    std::string finish();

  private:
    UniqueFd saved_;
    int error_ = 0;
    struct sigaction saved_size_signal_ {};
    bool size_signal_changed_ = false;

    void restore();
};

// The server's reason out of what libxcb wrote: up to its first NUL, since a real reason is
// text, and past libxcb's buffer the next block's size field holds NULs; and before the first run
// of MIN_SECRET_RUN bytes (or a whole shorter secret) that a secret holds too, since a heap
// overread can bring cookie bytes without a NUL between them and the server's text.
inline constexpr std::size_t MIN_SECRET_RUN = 4;
std::string cut_reason(std::string_view written, std::string_view secret);

// The same, cut before every authority entry's data in the file libXau reads (XAUTHORITY,
// else .Xauthority in HOME): libxcb's copy of the cookie, and the file's bytes in freed stdio
// buffers, are what the heap may hold. libXau zeroes each entry's data as it disposes of it.
std::string refusal_reason(std::string_view written);
