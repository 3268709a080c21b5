// Whole-file reads and replacements through plain descriptors, and unbuffered standard error.
#include "base/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/random.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <variant>

#include "base/text_rules.hpp"

namespace {

Result<UniqueFd> open_for_reading(const std::string& path, int extra_flags) {
    if (path.find('\0') != std::string::npos)
        return Error::own("file name contained an unexpected NUL byte");
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | extra_flags));
    if (!fd)
        return Error::os(errno);
    return fd;
}

} // namespace

Result<std::string> read_to_end(int fd, std::size_t max_bytes) try {
    std::string contents;
    char buffer[16384];
    while (contents.size() <= max_bytes) {
        const ssize_t got =
            ::read(fd, buffer, std::min(sizeof buffer, max_bytes + 1 - contents.size()));
        if (got > 0)
            contents.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0)
            break;
        else if (errno != EINTR)
            return Error::os(errno);
    }
    return contents;
} catch (const std::bad_alloc&) {
    return Error::os(ENOMEM);
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

Result<std::string> read_whole_file(const std::string& path, std::size_t max_bytes) {
    const Result<UniqueFd> fd = open_for_reading(path, 0);
    if (!fd)
        return fd.error();
    return read_to_end(fd.value().get(), max_bytes);
}

Result<UniqueFd> open_regular_file(const std::string& path, struct stat& status) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming ours; the descriptor's own type then decides, with no gap between
    // a check and the open.
    Result<UniqueFd> fd = open_for_reading(path, O_NONBLOCK | O_NOCTTY);
    if (!fd)
        return fd;
    if (::fstat(fd.value().get(), &status) != 0)
        return Error::os(errno);
    if (S_ISDIR(status.st_mode))
        return Error::os(EISDIR);
    if (!S_ISREG(status.st_mode))
        return Error::own("not a regular file");
    return fd;
}

std::optional<std::string> read_text_file(const std::string& path, std::size_t max_bytes) {
    struct stat status {};
    const Result<UniqueFd> fd = open_regular_file(path, status);
    if (!fd)
        return std::nullopt;
    Result<std::string> contents = read_to_end(fd.value().get(), max_bytes);
    if (!contents || contents.value().size() > max_bytes || !is_valid_utf8(contents.value()))
        return std::nullopt;
    return std::move(contents).value();
}

TempFile::TempFile(TempFile&& other) noexcept
    : path(std::move(other.path)), fd(std::move(other.fd)), kept(other.kept) {
    other.path.clear();
}

TempFile::~TempFile() {
    if (!kept && !path.empty())
        ::unlink(path.c_str());
}

Result<TempFile> create_temp_file(const std::string& target) {
    const std::filesystem::path target_path = target;
    // Appended, not "literal" + temporary: GCC 12 at -O3 warns falsely (-Wrestrict) on that.
    const std::string file_name =
        std::string(".").append(target_path.filename().string()).append(".tmp");
    const std::string stem = (target_path.parent_path() / file_name).string();
    // 64 random bits: a name taken by chance is retried, and nobody can take all of them.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != sizeof random)
            return Error::os(errno, "cannot create a new file next to " + target);
        static constexpr char DIGITS[] = "0123456789abcdef";
        std::string name = stem;
        for (int digit = 0; digit < 16; ++digit, random >>= 4)
            name += DIGITS[random & 0xf];
        UniqueFd fd(
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd) {
            TempFile temp;
            temp.path = std::move(name);
            temp.fd = std::move(fd);
            return temp;
        }
        if (errno != EEXIST && errno != EINTR)
            return Error::os(errno, "cannot create a new file next to " + target);
    }
    return Error::os(EEXIST, "cannot create a new file next to " + target);
}

Result<void> write_all(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return Error::os(errno, "cannot write " + path);
        if (written == 0)
            return Error::own("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

namespace {

// Truncates and writes the file itself, so that its inode, and with it every other name, its
// owner and its mode, stays. A file cut short by a full disk is the price; only a regular file
// can be flushed to disk.
Result<void> write_in_place(const std::string& path, std::string_view bytes, int extra_flags) {
    const UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | extra_flags, 0666));
    if (!fd)
        return Error::os(errno, "cannot open " + path);
    if (Result<void> written = write_all(fd.get(), bytes, path); !written)
        return written;
    struct stat status {};
    if (::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode) && ::fsync(fd.get()) != 0)
        return Error::os(errno, "cannot flush " + path + " to disk");
    return {};
}

// The new contents in a file of their own, on disk before they take the old file's place, so
// that a full disk or a crash leaves the old file whole.
Result<void> rename_into_place(TempFile temp, const std::string& target, std::string_view bytes) {
    if (Result<void> written = write_all(temp.fd.get(), bytes, target); !written)
        return written;
    if (::fsync(temp.fd.get()) != 0)
        return Error::os(errno, "cannot flush " + target + " to disk");
    if (::close(temp.fd.release()) != 0)
        return Error::os(errno, "cannot write " + target);
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        return Error::os(errno, "cannot replace " + target);
    temp.kept = true;
    return {};
}

// What the kernel's protected-symlinks rule asks before it follows a link: the link is ours,
// or its directory is not both sticky and writable by all, or the link's owner owns that
// directory too.
bool may_follow(const struct stat& link, const struct stat& directory) {
    const mode_t shared = S_ISVTX | S_IWOTH;
    return link.st_uid == ::geteuid() || (directory.st_mode & shared) != shared ||
           link.st_uid == directory.st_uid;
}

} // namespace

Result<std::string> follow_links(const std::string& start) {
    std::string path = start;
    // The kernel's own limit on links followed in one path lookup.
    for (int links = 0; links < 40; ++links) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        const std::filesystem::path current = path;
        const std::string directory =
            current.has_parent_path() ? current.parent_path().string() : ".";
        struct stat holder {};
        if (::stat(directory.c_str(), &holder) != 0)
            return Error::os(errno, "cannot look at the directory " + directory);
        if (!may_follow(link, holder))
            return Error::own("not following the link " + path +
                              ": another user made it in a directory that anyone may write to; "
                              "choose another path");
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(current, error);
        if (error)
            return Error::os(error.value(), "cannot read the link " + path);
        path = next.is_absolute() ? next.string() : (current.parent_path() / next).string();
    }
    return Error::os(ELOOP, "cannot follow the links of " + start);
}

Result<void> replace_file(const std::string& path, std::string_view bytes) {
    if (path.find('\0') != std::string::npos)
        return Error::own("file name contained an unexpected NUL byte");
    const Result<std::string> followed = follow_links(path);
    if (!followed)
        return followed.error();
    // A device or a FIFO (--write-config /dev/stdout) is written to: a file renamed over it
    // would take its place. The links of the name are checked above; the kernel follows them
    // here, including those of /proc/self/fd that name a pipe.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        return write_in_place(path, bytes, 0);

    const std::string& target = followed.value();
    // The links are checked: no other may be followed from here on.
    const bool exists = ::lstat(target.c_str(), &status) == 0;
    if (exists && status.st_nlink > 1)
        return write_in_place(target, bytes, O_NOFOLLOW);
    Result<TempFile> temp = create_temp_file(target);
    if (!temp) {
        // A file of the user's own in a directory they may not add to (a shared or prepared
        // one) can still be saved.
        const int code = temp.error().os_code;
        if (temp.error().kind == Error::Kind::Os && (code == EACCES || code == EPERM))
            return write_in_place(target, bytes, O_CREAT | O_NOFOLLOW);
        return temp.error();
    }
    TempFile& file = temp.value();
    if (exists) {
        // The owner comes first because a change of owner clears the set-id bits. Only root
        // may give a file away, and others only to a group of their own: a file that would
        // change hands by a rename is rewritten in place instead, where the user may write
        // it. One they may not write (left behind by root, say) is replaced by their own, as
        // the directory allows.
        if (::fchown(file.fd.get(), status.st_uid, status.st_gid) != 0) {
            if (errno != EPERM)
                return Error::os(errno, "cannot set the owner of " + file.path);
            if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0)
                return write_in_place(target, bytes, O_NOFOLLOW);
        }
        if (::fchmod(file.fd.get(), status.st_mode & 07777) != 0)
            return Error::os(errno, "cannot set the permissions of " + file.path);
    }
    return rename_into_place(std::move(file), target, bytes);
}

bool path_exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

void print_err(std::string_view text) {
    // Nobody is left to tell when standard error itself fails.
    (void)write_all(STDERR_FILENO, text, "standard error");
}
