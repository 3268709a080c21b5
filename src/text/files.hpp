// Whole-file reads and standard-error output, the only ways the program touches files as text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/result.hpp"

// The whole file, read in one go: opened, read and closed on every call. Reading stops after
// max_bytes + 1 bytes, so that a device or a file that keeps growing cannot exhaust memory; the
// caller sees more than max_bytes and refuses it.
Result<std::string> read_whole_file(const std::string& path,
                                    std::size_t max_bytes = std::string().max_size() - 1);

// The whole file when it can be read and is valid UTF-8; lenient readers use this.
std::optional<std::string> read_text_file(const std::string& path);

// Writes the text to standard error at once, unbuffered, so that a question is on screen
// before the program waits for its answer. A failed write is ignored: there is nowhere else
// to report it.
void print_err(std::string_view text);
