// Line-oriented questions on standard error, answered on standard input, and what counts as yes.
#pragma once

#include <string>
#include <string_view>

// Writes the question unchanged, reads one line from standard input and returns it trimmed.
// End of input or a read error ends the line with what was read so far (nothing at once: an
// empty answer); a line that is not valid UTF-8 gives an empty answer. Only the first 64 KiB of
// a line count.
std::string prompt_line(std::string_view question);

// True exactly for "y", "Y", "yes" and "YES".
bool is_yes(std::string_view answer);
