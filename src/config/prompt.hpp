// Line-oriented questions on standard error, answered on standard input.
#pragma once

#include <string>
#include <string_view>

// Writes the question unchanged, reads one line from standard input and returns it trimmed.
// End of input, a read error or input that is not valid UTF-8 give an empty answer.
std::string prompt_line(std::string_view question);
