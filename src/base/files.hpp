// Whole-file reads, crash-safe file replacement, descriptor ownership and standard-error output,
// the only ways the program touches files as text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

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

// The whole file, its bytes as they are, when it is a regular file that can be read and holds
// at most max_bytes; lenient readers use this. Anything else (a FIFO, a device, a directory, a
// file larger than its reader could ever need) counts as absent, so that a stray file can
// neither block the program nor fill its memory.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes);

// The same for a text: a file that is not valid UTF-8 counts as absent too.
std::optional<std::string> read_text_file(const std::string& path, std::size_t max_bytes);

// A file of our own next to another, removed again when it goes unless it was put in place and
// marked kept. An unnamed file (O_TMPFILE) has an empty path until it gets a name; one that
// never gets one leaves nothing behind, even when the program is killed while writing it.
struct TempFile {
    std::string path;
    UniqueFd fd;
    bool kept = false;

    TempFile() = default;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile();
};

// A new named file in the directory of target, under a short random name of a fixed length
// (".wireGauge-" and 16 hex digits, so that it fits beside a name of any length), created
// exclusively (never one that someone else made first), close-on-exec, with 0666 before the
// umask. The way for a file system that has no unnamed files.
Result<TempFile> create_temp_file(const std::string& target);

// A new file in the directory of target: an unnamed one where the file system has them and
// procfs is there to name it later, else a named one as above.
Result<TempFile> create_file_beside(const std::string& target);

// Gives the file at path the bytes as its whole contents, keeping the old contents whole on a
// full disk, a crash or a kill wherever the file system allows it: the bytes go to a new,
// unnamed file, reach the disk, and replace the old file in one rename, which keeps its owner,
// mode, extended attributes and ACLs. A symbolic link is followed, so the link stays and the
// file it names is replaced; a link only counts where the kernel itself would follow it (see
// follow_links). A file that the user may not open for writing is refused with the open's
// error and left as it is. The file is rewritten in place (truncated, written, flushed) where
// a rename cannot do the job: a device or FIFO, a file with more than one name (a rename would
// split the names), a file whose owner, group or extended attributes the user cannot give to a
// new file, and a directory in which the user may not create files. A missing file is created
// as create_file does.
Result<void> replace_file(const std::string& path, std::string_view bytes);

// Gives a file that does not exist yet the bytes, with 0666 before the umask. The file gets
// its name only once its bytes are on disk, and never takes the place of one that appeared at
// the name meanwhile: that gives EEXIST and stays as it is.
Result<void> create_file(const std::string& path, std::string_view bytes);

// The path with the symbolic links of its last component followed, one link at a time, to a
// name that is no link (or does not exist yet). Refuses a link that the kernel's protected-
// symlinks rule would not follow: one planted by another user in a world-writable sticky
// directory such as /tmp, unless that user owns the directory.
Result<std::string> follow_links(const std::string& start);

// True when something is at the path, following links (a dangling link is nothing).
bool path_exists(const std::string& path);

// Opens a regular file for reading without waiting (a FIFO is refused, not waited on) and
// fills in its status; a directory gives EISDIR, any other kind "not a regular file".
Result<UniqueFd> open_regular_file(const std::string& path, struct stat& status);

// Writes all of the bytes to the descriptor, going on after a partial write or an interrupt;
// a failure names the path written to.
Result<void> write_all(int fd, std::string_view bytes, const std::string& path);

// Writes the text to standard error at once, unbuffered, so that a question is on screen
// before the program waits for its answer. A failed write is ignored: there is nowhere else
// to report it.
void print_err(std::string_view text);
