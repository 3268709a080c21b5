// Whole-file reads, descriptor ownership and standard-error output, the only ways the program
// touches files as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/result.hpp"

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
// max_bytes and refuses it.
Result<std::string> read_to_end(int fd, std::size_t max_bytes = std::string().max_size() - 1);

// The whole file, read in one go: opened, read to its end as above and closed on every call.
Result<std::string> read_whole_file(const std::string& path,
                                    std::size_t max_bytes = std::string().max_size() - 1);

// The whole file when it is a regular file that can be read and is valid UTF-8; lenient readers
// use this. Anything else (a FIFO, a device, a directory) counts as absent, so that a stray
// special file can neither block the program nor fill its memory.
std::optional<std::string> read_text_file(const std::string& path);

// Writes the text to standard error at once, unbuffered, so that a question is on screen
// before the program waits for its answer. A failed write is ignored: there is nowhere else
// to report it.
void print_err(std::string_view text);
