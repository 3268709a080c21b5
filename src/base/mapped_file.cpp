// Read-only file mappings and their release.
#include "base/mapped_file.hpp"

#include <cerrno>
#include <sys/mman.h>
#include <utility>

// A mapping is owned through its address and size together, where a null address means there is
// nothing to unmap, so a move empties its source and each mapping is released once.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // The mapping held so far goes first: once its address is overwritten, nothing could unmap
        // it.
        reset();
        address_ = std::exchange(other.address_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

MappedFile::~MappedFile() {
    reset();
}

void MappedFile::reset() {
    if (address_ != nullptr)
        ::munmap(address_, size_);
    address_ = nullptr;
    size_ = 0;
}

Result<MappedFile> MappedFile::map(int fd, std::size_t size) {
    MappedFile file;
    if (size == 0)
        return file;
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (address == MAP_FAILED)
        return Error::os(errno);
    file.address_ = address;
    file.size_ = size;
    return file;
}
