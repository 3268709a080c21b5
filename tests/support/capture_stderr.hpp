// Collects what the code under test writes to standard error, for comparing messages exactly.
#pragma once

#include <string>

struct CaptureStderr {
    CaptureStderr();
    ~CaptureStderr();
    CaptureStderr(const CaptureStderr&) = delete;
    CaptureStderr& operator=(const CaptureStderr&) = delete;
    // Everything written since the capture began.
    std::string text() const;

  private:
    int saved_fd_;
    int file_fd_;
};
