// Questions on standard error, answers from standard input one line at a time.
#include "config/prompt.hpp"

#include <cerrno>
#include <optional>
#include <unistd.h>

#include "text/files.hpp"
#include "text/text_rules.hpp"

namespace {

// One line from standard input, read a byte at a time so that nothing after the line feed is
// taken from the next question's answer. Absent on a read error.
std::optional<std::string> read_line() {
    std::string line;
    for (;;) {
        char byte;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0 || byte == '\n')
            return line;
        line += byte;
    }
}

} // namespace

std::string prompt_line(std::string_view question) {
    print_err(question);
    const std::optional<std::string> line = read_line();
    if (!line || !is_valid_utf8(*line))
        return {};
    return std::string(trim(*line));
}
