// Bare descriptors: one owner each, reading one to its end, writing all of a text to one, and
// standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

// Owns one file descriptor (or none, -1) and closes it when it goes.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor over, for a caller that must see what close says.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// Everything the descriptor gives until its end. Reading stops after max_bytes + 1 bytes, so
// that a device or a file that keeps growing cannot exhaust memory; the caller sees more than
// max_bytes and refuses it. Memory running out is an error (ENOMEM) like any other.
Result<std::string> read_to_end(int fd, std::size_t max_bytes = std::string().max_size() - 1);

// Writes all of the bytes to the descriptor, going on after a partial write or an interrupt;
// a failure names the path written to.
Result<void> write_all(int fd, std::string_view bytes, const std::string& path);

// Writes the text to standard error at once, unbuffered, so that a question is on screen
// before the program waits for its answer. A failed write is ignored: there is nowhere else
// to report it.
void print_err(std::string_view text);
