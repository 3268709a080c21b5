// The careful writer: new files linked into place, replacements renamed over the old file, and
// the roads back to writing in place where the file system or the file's owner rules that out.
#include "base/file_writing.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <linux/limits.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/descriptors.hpp"
#include "base/rewrite_in_place.hpp"
#include "base/temp_file.hpp"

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
Result<void> link_into_place(TempFile temp, const std::string& target, std::string_view bytes,
                             const std::string& proc_root) {
    if (Result<void> written = write_and_flush(temp.fd.get(), bytes, target); !written)
        return written;
    const bool unnamed = temp.path.empty();
    const int code = link_temp_file(temp, target, proc_root);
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

Result<void> create_at(const std::string& target, std::string_view bytes,
                       const std::string& proc_root) {
    Result<TempFile> temp = create_file_beside(target, proc_root);
    if (!temp) {
        // A directory the user may not add to refuses the file itself too, with the error
        // that names it.
        if (denied(temp.error()))
            return create_in_place(target, bytes);
        return temp.error();
    }
    return link_into_place(std::move(temp).value(), target, bytes, proc_root);
}

// The new contents in a file of their own, on disk before they take the old file's place, so
// that a full disk, a crash or a kill leaves the old file whole. An unnamed file is named just
// before the rename, so that only that moment can leave it behind.
Result<void> rename_into_place(TempFile temp, const std::string& target, std::string_view bytes,
                               const std::string& proc_root) {
    const std::string text = "the new text of " + target;
    if (Result<void> written = write_and_flush(temp.fd.get(), bytes, text); !written)
        return written;
    if (Result<void> named = name_temp_file(temp, target, proc_root); !named)
        return named;
    if (::close(temp.fd.release()) != 0)
        return Error::os(errno, "cannot write " + text);
    if (::rename(temp.path.c_str(), target.c_str()) != 0)
        return Error::os(errno, "cannot replace " + target);
    temp.kept = true;
    return {};
}

// A failure of the road through a new file, which leaves the old one untouched, saying so.
Error kept_as_it_was(const Error& error, const std::string& target) {
    if (error.kind == Error::Kind::Os)
        return Error::os(error.os_code, error.message + ", which was left as it was");
    return Error::own(error.message + "; " + target + " was left as it was");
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

// The path with the symbolic links of its last component followed, one link at a time, to a
// name that is no link (or does not exist yet), refusing a link that may_follow refuses.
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

// The file a path names, its links followed. A NUL byte would cut the name short where the
// kernel reads it, and the file written would be another.
Result<std::string> checked_target(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return Error::own("file name contained an unexpected NUL byte");
    return follow_links(path);
}

// A new file beside the target with the old one's owner, attributes and mode, or nothing
// where the file has to be rewritten in place instead; that new file is gone again before
// the rewrite starts, so that a kill during it leaves the folder as it was.
Result<std::optional<TempFile>> new_file_like(int current, const struct stat& status,
                                              const std::string& target,
                                              const std::string& proc_root) {
    Result<TempFile> temp = create_file_beside(target, proc_root);
    if (!temp) {
        // A file of the user's own in a directory they may not add to (a shared or prepared
        // one) can still be saved.
        if (denied(temp.error()))
            return std::optional<TempFile>();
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
        return std::optional<TempFile>();
    }
    if (!carry_attributes(current, fd))
        return std::optional<TempFile>();
    // After the ACL, whose mask the mode sets. A file system that refuses modes (some FUSE
    // ones), or a process that may give a file away but not change the mode of another's,
    // still lets the file be written in place.
    if (::fchmod(fd, status.st_mode & 07777) != 0) {
        if (errno != EPERM)
            return Error::os(errno, "cannot set the permissions of a new file next to " + target);
        return std::optional<TempFile>();
    }
    return std::optional<TempFile>(std::move(temp).value());
}

// The inode flags (chattr) of an open file or folder; none where the file system keeps none.
int inode_flags(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? flags : 0;
}

// Why a file that open refused with EPERM may not be written at all, or nothing where its
// flags are not the cause.
std::optional<Error> refused_by_flags(const std::string& target) {
    const UniqueFd fd(
        ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    const int flags = fd ? inode_flags(fd.get()) : 0;
    if (flags & FS_IMMUTABLE_FL)
        return Error::own("not writing " + target +
                          ": the file is marked immutable, so nothing may change it; it was left "
                          "as it was");
    if (flags & FS_APPEND_FL)
        return Error::own("not writing " + target +
                          ": the file is marked append-only, so it may only grow; it was left as "
                          "it was");
    return std::nullopt;
}

// Whether a rename can put a new file where the open file is: not where its folder lets no
// name be replaced (append-only or immutable), nor over a mount point, such as a config
// bind-mounted from elsewhere, which only the mount's owner may replace. Asked before any new
// file is made, since a folder that keeps every name would keep a temporary one for good.
bool rename_can_replace(int current, const struct stat& status, const std::string& target) {
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    const UniqueFd directory(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (directory && (inode_flags(directory.get()) & (FS_APPEND_FL | FS_IMMUTABLE_FL)))
        return false;
    // A file bound over another of the same file system has the folder's device; the kernel
    // marks it the root of its mount. Where it cannot say (before Linux 5.8), a file from
    // another file system still shows by its device.
    struct statx attributes {};
    if (::statx(current, "", AT_EMPTY_PATH, STATX_TYPE, &attributes) == 0 &&
        (attributes.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return !(attributes.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    struct stat holder {};
    return !directory || ::fstat(directory.get(), &holder) != 0 || holder.st_dev == status.st_dev;
}

// SIGXFSZ ignored while it lives, so that a file size limit fails a write with EFBIG, which
// the writer answers by leaving the old file as it was, instead of killing the program in
// the middle of it; the disposition it found comes back when it goes.
struct FileSizeSignalIgnored {
    struct sigaction saved {};
    bool changed = false;

    FileSizeSignalIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        changed = ::sigaction(SIGXFSZ, &ignore, &saved) == 0;
    }
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
    ~FileSizeSignalIgnored() {
        if (changed)
            ::sigaction(SIGXFSZ, &saved, nullptr);
    }
};

} // namespace

Result<void> replace_file(const std::string& path, std::string_view bytes,
                          const std::string& proc_root) {
    const FileSizeSignalIgnored size_limit_fails_writes;
    const Result<std::string> followed = checked_target(path);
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
        return create_at(target, bytes, proc_root);
    // Only a file the user may write is replaced: its mode, its ACL or a read-only mount say
    // no to the rename just as they say no to this open, and the error names the file. It is
    // read too where the user may, so that a rewrite in place can find the holes in it.
    constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    UniqueFd current(::open(target.c_str(), O_RDWR | FLAGS));
    if (!current && errno == EACCES)
        current = UniqueFd(::open(target.c_str(), O_WRONLY | FLAGS));
    if (!current) {
        const int code = errno;
        if (code == EPERM)
            if (std::optional<Error> flagged = refused_by_flags(target))
                return *flagged;
        return Error::os(code, "cannot open " + target);
    }
    if (::fstat(current.get(), &status) != 0)
        return Error::os(errno, "cannot look at " + target);
    if (!S_ISREG(status.st_mode) || status.st_nlink > 1 ||
        !rename_can_replace(current.get(), status, target))
        return rewrite_in_place(current.get(), target, bytes);
    Result<std::optional<TempFile>> fresh = new_file_like(current.get(), status, target, proc_root);
    if (fresh && !fresh.value())
        return rewrite_in_place(current.get(), target, bytes);
    Result<void> renamed =
        fresh ? rename_into_place(std::move(*fresh.value()), target, bytes, proc_root)
              : Result<void>(fresh.error());
    if (!renamed)
        return kept_as_it_was(renamed.error(), target);
    return {};
}

Result<void> create_file(const std::string& path, std::string_view bytes,
                         const std::string& proc_root) {
    const FileSizeSignalIgnored size_limit_fails_writes;
    const Result<std::string> followed = checked_target(path);
    if (!followed)
        return followed.error();
    return create_at(followed.value(), bytes, proc_root);
}

NewFolders::NewFolders(NewFolders&& other) noexcept
    : paths(std::move(other.paths)), kept(other.kept) {
    other.paths.clear();
}

NewFolders::~NewFolders() {
    if (kept)
        return;
    // A folder that is not empty holds something that is not ours, and so does every folder
    // around it.
    for (auto folder = paths.rbegin(); folder != paths.rend(); ++folder)
        if (::rmdir(folder->c_str()) != 0)
            return;
}

Result<NewFolders> create_folders_for(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    NewFolders made;
    // The missing folders, innermost first, up to the first that is there.
    std::vector<std::filesystem::path> missing;
    struct stat status {};
    for (std::filesystem::path folder = parent;
         !folder.empty() && ::stat(folder.c_str(), &status) != 0; folder = folder.parent_path()) {
        missing.push_back(folder);
        if (folder == folder.parent_path())
            break;
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (::mkdir(folder->c_str(), 0777) == 0) {
            made.paths.push_back(folder->string());
            continue;
        }
        // Made meanwhile by someone else, or a name such as "..": theirs, and fine.
        const int code = errno;
        if (code == EEXIST && ::stat(folder->c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        return Error::os(code, "cannot create the directory " + parent.string());
    }
    return made;
}
