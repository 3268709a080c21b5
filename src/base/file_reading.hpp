// Reading whole files by path: only regular files, only up to what their reader could need.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "base/descriptors.hpp"
#include "base/result.hpp"

// The whole file, its bytes as they are, when it is a regular file that can be read and holds
// at most max_bytes; lenient readers use this. Anything else (a FIFO, a device, a directory, a
// file larger than its reader could ever need) counts as absent, so that a stray file can
// neither block the program nor fill its memory.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes);

// The same for a text: a file that is not valid UTF-8 counts as absent too.
std::optional<std::string> read_text_file(const std::string& path, std::size_t max_bytes);

// The same reader for texts of a few bytes that are read often, the kernel's counters above all:
// open, one positioned read and close, where the first read already holds the whole text (one
// that fills its buffer reads on, so nothing is cut). There is no status query: a positioned
// read refuses what has no positions (a FIFO, a socket, a terminal, a directory) and the bound
// refuses an endless device. A device that reads like a short file (/dev/null reads as an
// empty text) is taken at its word.
std::optional<std::string> read_short_text_file(const std::string& path, std::size_t max_bytes);

// True when something is at the path, following links (a dangling link is nothing).
bool path_exists(const std::string& path);

// Opens a regular file for reading without waiting (a FIFO is refused, not waited on) and
// fills in its status; a directory gives EISDIR, any other kind "not a regular file".
Result<UniqueFd> open_regular_file(const std::string& path, struct stat& status);
