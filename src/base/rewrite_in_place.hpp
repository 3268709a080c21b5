// Writing a file over its own bytes, where a new file cannot take its place: the room first,
// then the text.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

// Gives the open file the bytes as its whole contents by writing over it, so that its inode, and
// with it every other name, its owner, its mode and its attributes, stays; only a regular file is
// written. Before any byte changes, the new length is held against the file size limit and the
// room for the whole text is taken, holes of the old text included:
// - where the file system takes room and keeps the length (FALLOC_FL_KEEP_SIZE), the length
//   unchanged, so that a full disk, a quota, the size limit or a kill before the writing leaves
//   the file byte for byte as it was, its length included;
// - elsewhere through glibc's posix_fallocate, which sets the new length at once where the file
//   system has fallocate, and where it has none writes a zero into each block that reads as zero
//   and zeros past the old end (a failure cuts them off again where the file lets it; a kill
//   does not), reading the file
//   to find those blocks: where it cannot read a file the user may only write, the file is
//   refused and left as it was.
// The reservation cannot hold on a copy-on-write file system (btrfs, ZFS), where overwriting a
// block takes a new one: there a full disk, like an I/O error anywhere, can stop the writing in
// the middle. A failure names the path and says what the file now holds.
Result<void> rewrite_in_place(int fd, const std::string& path, std::string_view bytes);
