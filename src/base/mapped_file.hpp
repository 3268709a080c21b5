// A file's bytes mapped read-only instead of copied into the program's own memory.
#pragma once

#include <cstddef>

#include "base/result.hpp"

// Owns a read-only private mapping of the start of a file. The pages stay the page cache's,
// shared with every other reader of the file and never counted as the program's private
// memory. An empty file has no mapping (mmap refuses length 0) and gives no bytes.
class MappedFile {
  public:
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    // The first `size` bytes of the file open on `fd`; the descriptor may be closed afterwards.
    static Result<MappedFile> map(int fd, std::size_t size);

    const unsigned char* data() const { return static_cast<const unsigned char*>(address_); }
    std::size_t size() const { return size_; }

  private:
    void reset();

    void* address_ = nullptr;
    std::size_t size_ = 0;
};
