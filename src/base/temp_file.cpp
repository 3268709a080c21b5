// New files beside a target: unnamed through O_TMPFILE and procfs, or under a random name.
#include "base/temp_file.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <sys/random.h>
#include <unistd.h>
#include <utility>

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

// An unnamed file is named through its entry in procfs's self/fd: without procfs (a bare
// chroot, some sandboxes) only a process that may open files by handle could link it, so there
// every new file has a name from the start.
std::string own_descriptors(const std::string& proc_root) {
    return proc_root + "/self/fd/";
}

// Gives an unnamed file the name, or the errno of the failure (EEXIST when the name is taken).
int link_unnamed(int fd, const std::string& name, const std::string& proc_root) {
    const std::string self = own_descriptors(proc_root) + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    return errno;
}

// Kernels and file systems without O_TMPFILE refuse it in one of these ways.
bool unnamed_files_unsupported(int code) {
    return code == EOPNOTSUPP || code == EISDIR || code == EINVAL;
}

// A new file under a random name: the way for a file system that has no unnamed files.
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

} // namespace

Result<TempFile> create_file_beside(const std::string& target, const std::string& proc_root) {
    if (::access(own_descriptors(proc_root).c_str(), X_OK) != 0)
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

int link_temp_file(const TempFile& temp, const std::string& name, const std::string& proc_root) {
    if (temp.path.empty())
        return link_unnamed(temp.fd.get(), name, proc_root);
    return ::link(temp.path.c_str(), name.c_str()) == 0 ? 0 : errno;
}

Result<void> name_temp_file(TempFile& temp, const std::string& target,
                            const std::string& proc_root) {
    for (int attempt = 0; temp.path.empty(); ++attempt) {
        Result<std::string> name = random_name_beside(target);
        if (!name)
            return name.error();
        const int code = link_unnamed(temp.fd.get(), name.value(), proc_root);
        if (code == 0)
            temp.path = std::move(name).value();
        else if (code != EEXIST || attempt + 1 == NAME_ATTEMPTS)
            return Error::os(code, "cannot create a new file next to " + target);
    }
    return {};
}
