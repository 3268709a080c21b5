// glibc's posix_fallocate sets the new length at once, and no reservation meets a size limit.
// Here a file is written over its own bytes, the room taken first while its length stays.
#include "base/rewrite_in_place.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/falloc.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/descriptors.hpp"

namespace {

// The errno of the first attempt that was not interrupted; 0 on success.
int fallocate_keeping_size(int fd, off_t length) {
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

int posix_fallocate_uninterrupted(int fd, off_t length) {
    int code = 0;
    while ((code = ::posix_fallocate(fd, 0, length)) == EINTR) {
    }
    return code;
}

// Takes the room for the new text before any old byte changes, or says why it cannot.
Result<void> reserve_room(int fd, const struct stat& old, off_t length, const std::string& path) {
    const std::string left = "no room for the new text of " + path + ", which was left as it was";
    // A reservation that keeps the length meets no size limit, but the writing would.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(length) > limit.rlim_cur)
        return Error::os(EFBIG, left);
    if (length == 0)
        return {};
    int code = fallocate_keeping_size(fd, length);
    if (code == EOPNOTSUPP)
        code = posix_fallocate_uninterrupted(fd, length);
    if (code == 0)
        return {};
    // The emulation may have written zeros past the old end, and a file system may keep the
    // part of the room it could take: both go again.
    [[maybe_unused]] const int cut = ::ftruncate(fd, old.st_size);
    // On a descriptor of ours only the emulation gives EBADF: it finds the blocks to take by
    // reading the file, and this one is open for writing alone.
    if (code == EBADF)
        return Error::own("not writing " + path +
                          " in place: its file system cannot take the room for the new text "
                          "first, and the file cannot be read to find its holes; it was left as "
                          "it was");
    return Error::os(code, left);
}

} // namespace

Result<void> rewrite_in_place(int fd, const std::string& path, std::string_view bytes) {
    struct stat old {};
    if (::fstat(fd, &old) != 0)
        return Error::os(errno, "cannot look at " + path);
    // Neither reserved nor cut: what the name holds now is no longer the file it was.
    if (!S_ISREG(old.st_mode))
        return Error::os(EINVAL, "cannot write " + path);
    const auto length = static_cast<off_t>(bytes.size());
    if (Result<void> room = reserve_room(fd, old, length, path); !room)
        return room;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return Error::os(errno, "cannot write " + path);
    if (Result<void> written = write_all(fd, bytes, path); !written)
        return written;
    if (::ftruncate(fd, length) != 0)
        return Error::os(errno, "cannot write " + path);
    if (::fsync(fd) != 0)
        return Error::os(errno, "cannot flush " + path + " to disk");
    return {};
}
