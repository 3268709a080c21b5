// libxcb writes a server's refusal raw to standard error: escapes reach the terminal, off our line.
// Here the reason is captured while connecting, for the one error line that escapes it.
#pragma once

#include <string>

#include "base/descriptors.hpp"

// While it lives, standard error goes into a pipe instead, so that the failure reads as one
// line that carries the reason. The reason is at most 255 bytes, well within a pipe's buffer.
class RefusalCapture {
  public:
    RefusalCapture();
    ~RefusalCapture() { restore(); }
    RefusalCapture(const RefusalCapture&) = delete;
    RefusalCapture& operator=(const RefusalCapture&) = delete;

    // Puts standard error back and gives what was written meanwhile. With standard error
    // restored no writer is left, so reading ends where libxcb's text does.
    std::string finish();

  private:
    UniqueFd saved_;
    UniqueFd read_end_;

    void restore();
};
