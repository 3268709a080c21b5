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
// - with fallocate, the file's length unchanged, so that a full disk, a quota, the size limit or
//   a kill before the writing leaves the file byte for byte as it was, its length included;
// - where the file system has no fallocate, through glibc's posix_fallocate, which writes a zero
//   into each block that reads as zero and zeros past the old end (a failure cuts them off
//   again; a kill does not), and which needs to read the file: a file the user may only write
//   is refused there, left as it was, since its holes cannot be found.
// The reservation cannot hold on a copy-on-write file system (btrfs, ZFS), where overwriting a
// block takes a new one: there a full disk, like an I/O error anywhere, can stop the writing in
// the middle. A failure names the path.
Result<void> rewrite_in_place(int fd, const std::string& path, std::string_view bytes);
