// Writing whole files by path: a careful replacement that keeps what the user had, and new
// files that never take the place of one that appeared meanwhile.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

// Gives the file at path the bytes as its whole contents. Where a rename can replace it, the
// bytes go to a new, unnamed file, reach the disk, and replace the old file in one rename,
// which keeps its owner, mode, extended attributes and ACLs: a full disk, a crash or a kill at
// any moment leaves the old contents whole, and a failure says so. A symbolic link is followed, so
// the link stays and the file it names is replaced; a link only counts where the kernel itself
// would follow it: one planted by another user in a world-writable sticky directory such as /tmp is
// refused, unless that user owns the directory. A file that the user may not open for writing is
// refused with the open's error and left as it is; one marked immutable or append-only
// (chattr) is refused by that name. The file is written over in place where a rename cannot
// do the job, which is known before any new file is made: a device or FIFO, a file with more
// than one name (a rename would split the names), a file that is a mount point (bind-mounted
// from elsewhere), a file whose owner, group, mode or extended attributes the user cannot give
// to a new file, a directory in which the user may not create files, and one marked
// append-only or immutable, where no name may be replaced and a new file would stay for good.
// A regular file is then rewritten as rewrite_in_place says: the file size limit checked and
// the room for the new text taken before any old byte changes, so that the limit, a full disk
// or a quota leaves the old text whole, and a kill before the writing leaves the file as it
// was, its length included; a kill during the writing leaves the new text's first part over
// the old text, on every file system. That holds where the file system can take room and keep
// the length (FALLOC_FL_KEEP_SIZE) and is not copy-on-write. Elsewhere the room comes from
// glibc's posix_fallocate, which lengthens a file that grows before the writing starts, and
// without fallocate reads the file to find the room (where it cannot read one the user may
// only write, that file is refused as it was). On a copy-on-write file system (btrfs, ZFS)
// overwriting a block takes a new one that no reservation holds, so a full disk there can
// still cut the writing short. Each failure on that road says what the file now holds. A
// missing file is created as create_file does. While it writes, a file size limit gives EFBIG
// rather than SIGXFSZ's kill, for this function and create_file alike. procfs, at proc_root,
// names the new file; without it the new file has a name from the start.
Result<void> replace_file(const std::string& path, std::string_view bytes,
                          const std::string& proc_root);

// Gives a file that does not exist yet the bytes, with 0666 before the umask. The file gets
// its name only once its bytes are on disk, where a new file can be made beside the name and
// linked to it. Where it cannot (a file system without hard links, such as FAT, or a directory
// the user may not add to), the file is created at its name and then written, so that a full
// disk, a crash or a kill can leave it there cut short. It never takes the place of one that
// appeared at the name meanwhile: that gives EEXIST and stays as it is. proc_root as for
// replace_file.
Result<void> create_file(const std::string& path, std::string_view bytes,
                         const std::string& proc_root);

// The folders made for a new file, outermost first. When it goes unless kept, those still empty
// are removed again, innermost first, so that a write that failed leaves no folder of its own.
struct NewFolders {
    std::vector<std::string> paths;
    bool kept = false;

    NewFolders() = default;
    NewFolders(NewFolders&& other) noexcept;
    NewFolders& operator=(NewFolders&&) = delete;
    ~NewFolders();
};

// Creates the missing folders above path, each with 0777 before the umask, as mkdir -p does;
// folders that exist are fine. On a failure the ones made so far are removed again.
Result<NewFolders> create_folders_for(const std::string& path);
