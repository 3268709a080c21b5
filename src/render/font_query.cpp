// Asking fontconfig's fc-match which file it would use for the family "monospace".
#include "render/font.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "text/text_rules.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp, so fc-match runs
// with the environment of the dock.
extern char** environ;

namespace {

// Sole owner of a descriptor. Copying is forbidden because two owners would close the same number
// twice, the second time perhaps hitting an unrelated file that had reused it. After reset the
// value is -1, so the destructor does nothing more.
struct UniqueFd {
    int fd = -1;
    explicit UniqueFd(int descriptor) : fd(descriptor) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }
    void reset() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// Ties the destroy call to the scope, so that the early returns of query_monospace_font release
// the list too.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// Standard input on the null device, standard output into the pipe, standard error discarded,
// and SIGPIPE back at its default (the program itself ignores it).
bool prepare_child(SpawnActions& actions, SpawnAttributes& attributes, int output_fd) {
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    // The child carries out the file actions in the order they are added. The duplicate made on
    // standard output does not inherit close-on-exec, so it survives the exec. The signal set has
    // an effect only together with the POSIX_SPAWN_SETSIGDEF flag, and the first failing call ends
    // the chain with false, before any child exists.
    return posix_spawn_file_actions_addopen(&actions.actions, STDIN_FILENO, "/dev/null", O_RDONLY,
                                            0) == 0 &&
           posix_spawn_file_actions_adddup2(&actions.actions, output_fd, STDOUT_FILENO) == 0 &&
           posix_spawn_file_actions_addopen(&actions.actions, STDERR_FILENO, "/dev/null", O_WRONLY,
                                            0) == 0 &&
           posix_spawnattr_setsigdefault(&attributes.attributes, &default_signals) == 0 &&
           posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSIGDEF) == 0;
}

// An interrupted read is repeated. Any other error returns what has arrived so far, just as the
// end of the output does; the caller relies on the exit status to judge the result.
std::string read_to_end(int fd) {
    std::string output;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            return output;
    }
}

// Also reaps the child, which would otherwise remain a zombie. Death by a signal and a non-zero
// exit status both count as failure.
bool exited_cleanly(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::optional<std::string> query_monospace_font() {
    int pipe_fds[2];
    // Close-on-exec keeps both original pipe ends out of fc-match, which is left with just its
    // standard output.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return std::nullopt;
    UniqueFd read_end(pipe_fds[0]);
    UniqueFd write_end(pipe_fds[1]);
    SpawnActions actions;
    SpawnAttributes attributes;
    if (!prepare_child(actions, attributes, write_end.fd))
        return std::nullopt;
    char program[] = "fc-match";
    char format_option[] = "--format";
    // Prints the path alone, without the family and style of the default output.
    char format[] = "%{file}";
    char family[] = "monospace";
    char* argv[] = {program, format_option, format, family, nullptr};
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, program, &actions.actions, &attributes.attributes, argv, environ);
    // Our copy of the write end must go, or reading would never see the end of the output.
    write_end.reset();
    // Without a child there is no pid to wait for, so this must come before the reading and
    // waiting.
    if (spawned != 0)
        return std::nullopt;
    // Read first, wait afterwards: a child blocked on a full pipe would never exit, and waiting
    // for it would never end.
    const std::string output = read_to_end(read_end.fd);
    if (!exited_cleanly(pid))
        return std::nullopt;
    return std::string(trim(utf8_lossy(output)));
}
