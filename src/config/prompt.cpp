// Questions on standard error, answers from standard input one line at a time.
#include "config/prompt.hpp"

#include <cerrno>
#include <cstddef>
#include <unistd.h>

#include "base/descriptors.hpp"
#include "base/text_rules.hpp"

namespace {

// Far beyond any answer a person types; input without line feeds (</dev/zero) is read on but
// not kept.
constexpr std::size_t MAX_LINE_BYTES = std::size_t {64} * 1024;

// One line from standard input, read a byte at a time so that nothing after the line feed is
// taken from the next question's answer. A read error ends the line where it stands. Bytes past
// MAX_LINE_BYTES are dropped, and the kept part is cut back to a whole character so that a
// valid long answer stays valid.
std::string read_line() {
    std::string line;
    for (;;) {
        char byte;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == '\n')
            return std::string(utf8_prefix(line, MAX_LINE_BYTES));
        if (line.size() <= MAX_LINE_BYTES)
            line += byte;
    }
}

} // namespace

std::string prompt_line(std::string_view question) {
    print_err(question);
    const std::string line = read_line();
    if (!is_valid_utf8(line))
        return {};
    return std::string(trim(line));
}

bool is_yes(std::string_view answer) {
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}
