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

// What the file holds when no byte of the new text has been written: its old text, followed
// by the zeros of any room that lengthened it and could not be cut off.
std::string untouched(int fd, off_t old_length) {
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return "keeps its old text, perhaps followed by zeros";
    if (now.st_size <= old_length)
        return "was left as it was";
    return "keeps its old text, now followed by " + std::to_string(now.st_size - old_length) +
           " zero bytes";
}

// Takes the room for the new text before any old byte changes, or says why it cannot.
Result<void> reserve_room(int fd, const struct stat& old, off_t length, const std::string& path) {
    const std::string no_room = "no room for the new text of " + path + ", which ";
    // A reservation that keeps the length meets no size limit, but the writing would.
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(length) > limit.rlim_cur)
        return Error::os(EFBIG, no_room + "was left as it was");
    if (length == 0)
        return {};
    int code = fallocate_keeping_size(fd, length);
    if (code == EOPNOTSUPP)
        code = posix_fallocate_uninterrupted(fd, length);
    if (code == 0)
        return {};
    // The emulation may have written zeros past the old end, and a file system may keep the
    // part of the room it could take: both go again, where the file system lets them.
    [[maybe_unused]] const int cut = ::ftruncate(fd, old.st_size);
    // On a descriptor of ours only the emulation gives EBADF: it finds the blocks to take by
    // reading the file, and this one is open for writing alone.
    if (code == EBADF)
        return Error::own("not writing " + path +
                          " in place: its file system cannot take the room for the new text "
                          "first, and the file cannot be read to find its holes; it " +
                          untouched(fd, old.st_size));
    return Error::os(code, no_room + untouched(fd, old.st_size));
}

// The same failure, its message now saying what the file holds.
Error holding(const Error& error, const std::string& doing, const std::string& holds) {
    const std::string message = doing + ", which " + holds;
    if (error.kind == Error::Kind::Os)
        return Error::os(error.os_code, message);
    return Error::own(message + ": " + error.message);
}

} // namespace

Result<void> rewrite_in_place(int fd, const std::string& path, std::string_view bytes) {
    struct stat old {};
    if (::fstat(fd, &old) != 0)
        return Error::os(errno, "cannot look at " + path + ", which was left as it was");
    // Neither reserved nor cut: what the name holds now is no longer the file it was.
    if (!S_ISREG(old.st_mode))
        return Error::os(EINVAL, "cannot write " + path + ", which was left as it was");
    const auto length = static_cast<off_t>(bytes.size());
    if (Result<void> room = reserve_room(fd, old, length, path); !room)
        return room;
    const std::string doing = "cannot write " + path;
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return Error::os(errno, doing + ", which " + untouched(fd, old.st_size));
    if (Result<void> written = write_all(fd, bytes, path); !written) {
        const off_t done = ::lseek(fd, 0, SEEK_CUR);
        if (done == 0)
            return holding(written.error(), doing, untouched(fd, old.st_size));
        return holding(written.error(), doing,
                       done > 0 ? "now holds the first " + std::to_string(done) +
                                      " bytes of the new text, then the old text after them"
                                : "now holds the new text in part, then the old text");
    }
    // The room ends at the new length: what lies past it is the old text's end.
    if (::ftruncate(fd, length) != 0) {
        const int code = errno;
        struct stat now {};
        const std::string holds =
            ::fstat(fd, &now) != 0 ? "the new text, perhaps followed by the old text's end"
            : now.st_size > length
                ? "the new text, followed by the last " + std::to_string(now.st_size - length) +
                      " bytes of the old text"
                : "the new text";
        return Error::os(code, "cannot cut " + path + " to the length of its new text; it holds " +
                                   holds);
    }
    if (::fsync(fd) != 0)
        return Error::os(errno, "cannot flush " + path +
                                    " to disk; it holds the new text, which may not all have "
                                    "reached the disk");
    return {};
}
