// Asking fontconfig's fc-match which file it would use for the family "monospace".
#include "base/font_query.hpp"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <span>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/descriptors.hpp"
#include "base/spawn.hpp"
#include "base/text_rules.hpp"

namespace {

// A file name of PATH_MAX bytes, with room to spare.
constexpr std::size_t MAX_ANSWER_BYTES = std::size_t {64} * 1024;

bool exited_cleanly(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::optional<std::string> query_monospace_font(const std::optional<std::string>& search_path) {
    if (!search_path)
        return std::nullopt;
    const std::optional<std::string> program = find_in_search_path("fc-match", *search_path);
    if (!program)
        return std::nullopt;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return std::nullopt;
    UniqueFd read_end(pipe_fds[0]);
    UniqueFd write_end(pipe_fds[1]);
    const UniqueFd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!null_device)
        return std::nullopt;
    // Standard input on the null device, standard output into the pipe, standard error discarded.
    const std::array<Redirect, 3> redirects = {{
        {null_device.get(), STDIN_FILENO},
        {write_end.get(), STDOUT_FILENO},
        {null_device.get(), STDERR_FILENO},
    }};
    const Result<pid_t> child =
        spawn_program({*program, "--format", "%{file}", "monospace"}, redirects);
    // Our copy of the write end must go, or reading would never see the end of the output.
    write_end.reset();
    if (!child)
        return std::nullopt;
    const Result<std::string> output = read_to_end(read_end.get(), MAX_ANSWER_BYTES);
    // An answer too long to keep is cut off: fc-match then ends on the closed pipe instead of
    // waiting for a reader that is gone.
    read_end.reset();
    if (!exited_cleanly(child.value()) || !output || output.value().size() > MAX_ANSWER_BYTES)
        return std::nullopt;
    return std::string(trim(utf8_lossy(output.value())));
}
