// Whole-file reads and replacements through plain descriptors, and unbuffered standard error.
#include "base/files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <linux/limits.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <variant>
#include <vector>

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

std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    struct stat status {};
    const Result<UniqueFd> fd = open_regular_file(path, status);
    if (!fd)
        return std::nullopt;
    Result<std::string> contents = read_to_end(fd.value().get(), max_bytes);
    if (!contents || contents.value().size() > max_bytes)
        return std::nullopt;
    return std::move(contents).value();
}

std::optional<std::string> read_text_file(const std::string& path, std::size_t max_bytes) {
    std::optional<std::string> contents = read_regular_file(path, max_bytes);
    if (contents && !is_valid_utf8(*contents))
        return std::nullopt;
    return contents;
}

TempFile::TempFile(TempFile&& other) noexcept
    : path(std::move(other.path)), fd(std::move(other.fd)), kept(other.kept) {
    other.path.clear();
}

TempFile::~TempFile() {
    if (!kept && !path.empty())
        ::unlink(path.c_str());
}

namespace {

std::string directory_of(const std::string& target) {
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// A name in the directory of target that nobody can guess: 64 random bits, so that a name
// taken by chance is retried and nobody can take all of them. Its length does not depend on
// the target's, which may already be as long as the file system allows.
Result<std::string> random_name_beside(const std::string& target) {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random)
        return Error::os(errno, "cannot create a new file next to " + target);
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string name = ".wireGauge-";
    for (int digit = 0; digit < 16; ++digit, random >>= 4)
        name += DIGITS[random & 0xf];
    return (std::filesystem::path(directory_of(target)) / name).string();
}

constexpr int NAME_ATTEMPTS = 100;

// An unnamed file is named through its entry in /proc/self/fd: without procfs (a bare chroot,
// some sandboxes) only a process that may open files by handle could link it, so there every
// new file has a name from the start.
constexpr const char* OWN_DESCRIPTORS = "/proc/self/fd/";

// Gives an unnamed file the name, or the errno of the failure (EEXIST when the name is taken).
int link_unnamed(int fd, const std::string& name) {
    const std::string self = OWN_DESCRIPTORS + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

// Kernels and file systems without O_TMPFILE refuse it in one of these ways.
bool unnamed_files_unsupported(int code) {
    return code == EOPNOTSUPP || code == EISDIR || code == EINVAL;
}

} // namespace

Result<TempFile> create_temp_file(const std::string& target) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        Result<std::string> name = random_name_beside(target);
        if (!name)
            return name.error();
        UniqueFd fd(::open(name.value().c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (fd) {
            TempFile temp;
            temp.path = std::move(name).value();
            temp.fd = std::move(fd);
            return temp;
        }
        if (errno != EEXIST && errno != EINTR)
            return Error::os(errno, "cannot create a new file next to " + target);
    }
    return Error::os(EEXIST, "cannot create a new file next to " + target);
}

Result<TempFile> create_file_beside(const std::string& target) {
    if (::access(OWN_DESCRIPTORS, X_OK) != 0)
        return create_temp_file(target);
    UniqueFd fd(::open(directory_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd) {
        TempFile temp;
        temp.fd = std::move(fd);
        return temp;
    }
    if (unnamed_files_unsupported(errno))
        return create_temp_file(target);
    return Error::os(errno, "cannot create a new file next to " + target);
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

// Writes the bytes from where the descriptor stands and flushes them to disk; only a regular
// file can be flushed.
Result<void> write_and_flush(int fd, std::string_view bytes, const std::string& path) {
    if (Result<void> written = write_all(fd, bytes, path); !written)
        return written;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::fsync(fd) != 0)
        return Error::os(errno, "cannot flush " + path + " to disk");
    return {};
}

// Truncates and writes the open file itself, so that its inode, and with it every other name,
// its owner, its mode and its attributes, stays. A file cut short by a full disk is the price.
Result<void> rewrite_in_place(int fd, const std::string& path, std::string_view bytes) {
    if (::ftruncate(fd, 0) != 0)
        return Error::os(errno, "cannot write " + path);
    return write_and_flush(fd, bytes, path);
}

// The failure of a new file whose name was taken after the caller found it free.
Error appeared_meanwhile(const std::string& target) {
    return Error::os(EEXIST, "not writing " + target +
                                 ": a file appeared there meanwhile and was left as it is");
}

// A new file written where no new file can be made beside it first: created exclusively, so
// that nobody's file is ever truncated, and cut short by a full disk or a crash.
Result<void> create_in_place(const std::string& target, std::string_view bytes) {
    const UniqueFd fd(::open(
        target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd && errno == EEXIST)
        return appeared_meanwhile(target);
    if (!fd)
        return Error::os(errno, "cannot open " + target);
    return write_and_flush(fd.get(), bytes, target);
}

bool denied(const Error& error) {
    return error.kind == Error::Kind::Os && (error.os_code == EACCES || error.os_code == EPERM);
}

// The new file gets its name only when its bytes are on disk, and a link, unlike a rename,
// fails on a name that is taken.
Result<void> link_into_place(TempFile temp, const std::string& target, std::string_view bytes) {
    if (Result<void> written = write_and_flush(temp.fd.get(), bytes, target); !written)
        return written;
    const bool unnamed = temp.path.empty();
    const int code = unnamed ? link_unnamed(temp.fd.get(), target)
                     : ::link(temp.path.c_str(), target.c_str()) == 0 ? 0
                                                                      : errno;
    if (code == EEXIST)
        return appeared_meanwhile(target);
    // A file system without hard links (FAT) still takes the file itself.
    if (!unnamed && (code == EPERM || code == EOPNOTSUPP))
        return create_in_place(target, bytes);
    if (code != 0)
        return Error::os(code, "cannot create " + target);
    if (::close(temp.fd.release()) != 0)
        return Error::os(errno, "cannot write " + target);
    return {};
}

Result<void> create_at(const std::string& target, std::string_view bytes) {
    Result<TempFile> temp = create_file_beside(target);
    if (!temp) {
        // A directory the user may not add to refuses the file itself too, with the error
        // that names it.
        if (denied(temp.error()))
            return create_in_place(target, bytes);
        return temp.error();
    }
    return link_into_place(std::move(temp).value(), target, bytes);
}

// The new contents in a file of their own, on disk before they take the old file's place, so
// that a full disk, a crash or a kill leaves the old file whole. An unnamed file is named just
// before the rename, so that only that moment can leave it behind.
Result<void> rename_into_place(TempFile temp, const std::string& target, std::string_view bytes) {
    if (Result<void> written = write_and_flush(temp.fd.get(), bytes, target); !written)
        return written;
    for (int attempt = 0; temp.path.empty(); ++attempt) {
        Result<std::string> name = random_name_beside(target);
        if (!name)
            return name.error();
        const int code = link_unnamed(temp.fd.get(), name.value());
        if (code == 0)
            temp.path = std::move(name).value();
        else if (code != EEXIST || attempt + 1 == NAME_ATTEMPTS)
            return Error::os(code, "cannot create a new file next to " + target);
    }
    if (::close(temp.fd.release()) != 0)
        return Error::os(errno, "cannot write " + target);
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        return Error::os(errno, "cannot replace " + target);
    temp.kept = true;
    return {};
}

// The names of the file's extended attributes; none where the file system keeps none.
std::optional<std::vector<std::string>> attribute_names(int fd) {
    std::vector<char> list(XATTR_LIST_MAX);
    const ssize_t size = ::flistxattr(fd, list.data(), list.size());
    if (size < 0)
        return errno == ENOTSUP ? std::optional(std::vector<std::string>()) : std::nullopt;
    std::vector<std::string> names;
    for (const char* name = list.data(); name < list.data() + size; name += names.back().size() + 1)
        names.emplace_back(name);
    return names;
}

// Gives the new file exactly the old one's extended attributes (its ACLs, security labels and
// the user's own), taking away any the new one got that the old one has not (a directory's
// default ACL); false when one of them cannot be carried over.
bool carry_attributes(int from, int to) {
    const std::optional<std::vector<std::string>> old_names = attribute_names(from);
    const std::optional<std::vector<std::string>> new_names = attribute_names(to);
    if (!old_names || !new_names)
        return false;
    for (const std::string& name : *new_names)
        if (std::find(old_names->begin(), old_names->end(), name) == old_names->end() &&
            ::fremovexattr(to, name.c_str()) != 0)
            return false;
    std::vector<char> value(XATTR_SIZE_MAX);
    std::vector<char> present(XATTR_SIZE_MAX);
    for (const std::string& name : *old_names) {
        const ssize_t size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (size < 0)
            return false;
        // A label the new file already carries (given by the system) is not set again, which
        // the system might not allow.
        const ssize_t has = ::fgetxattr(to, name.c_str(), present.data(), present.size());
        if (has == size && std::equal(value.begin(), value.begin() + size, present.begin()))
            continue;
        if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0)
            return false;
    }
    return true;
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
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY));
        if (!fd)
            return Error::os(errno, "cannot open " + path);
        return write_and_flush(fd.get(), bytes, path);
    }

    const std::string& target = followed.value();
    // The links are checked: no other may be followed from here on.
    if (::lstat(target.c_str(), &status) != 0)
        return create_at(target, bytes);
    // Only a file the user may write is replaced: its mode, its ACL or a read-only mount say
    // no to the rename just as they say no to this open, and the error names the file.
    const UniqueFd current(
        ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!current)
        return Error::os(errno, "cannot open " + target);
    if (::fstat(current.get(), &status) != 0)
        return Error::os(errno, "cannot look at " + target);
    if (!S_ISREG(status.st_mode) || status.st_nlink > 1)
        return rewrite_in_place(current.get(), target, bytes);
    Result<TempFile> temp = create_file_beside(target);
    if (!temp) {
        // A file of the user's own in a directory they may not add to (a shared or prepared
        // one) can still be saved.
        if (denied(temp.error()))
            return rewrite_in_place(current.get(), target, bytes);
        return temp.error();
    }
    const int fd = temp.value().fd.get();
    // The owner comes first because a change of owner clears the set-id bits. Only root may
    // give a file away, and others only to a group of their own: a file that would change
    // hands by a rename is rewritten in place instead, and so is one whose attributes would
    // be lost.
    if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
        if (errno != EPERM)
            return Error::os(errno, "cannot set the owner of a new file next to " + target);
        return rewrite_in_place(current.get(), target, bytes);
    }
    if (!carry_attributes(current.get(), fd))
        return rewrite_in_place(current.get(), target, bytes);
    // After the ACL, whose mask the mode sets.
    if (::fchmod(fd, status.st_mode & 07777) != 0)
        return Error::os(errno, "cannot set the permissions of a new file next to " + target);
    return rename_into_place(std::move(temp).value(), target, bytes);
}

Result<void> create_file(const std::string& path, std::string_view bytes) {
    if (path.find('\0') != std::string::npos)
        return Error::own("file name contained an unexpected NUL byte");
    const Result<std::string> followed = follow_links(path);
    if (!followed)
        return followed.error();
    return create_at(followed.value(), bytes);
}

bool path_exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

void print_err(std::string_view text) {
    // Nobody is left to tell when standard error itself fails.
    (void)write_all(STDERR_FILENO, text, "standard error");
}
