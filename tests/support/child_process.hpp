// How every program a test starts is set up, fed and read: one child setup for the one-shot
// runs, the long-running programs and the X server alike.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "base/descriptors.hpp"

// How long a test waits for a condition before it fails: only a failing test waits it out, so
// it is generous enough for a machine busy with other work.
inline constexpr std::chrono::milliseconds DEFAULT_WAIT {60000};

// The test's own environment with the changes applied, as NAME=value entries.
std::vector<std::string>
merged_environment(const std::map<std::string, std::optional<std::string>>& changes);

// A null-terminated array of pointers into the texts, as execve wants it; the texts must
// outlive the array.
std::vector<char*> exec_array(std::vector<std::string>& texts);

// A program found as the dock finds its own (find_in_search_path) on this test's PATH, or an
// empty text.
std::string find_in_path(const std::string& name);

// What the parent that execs the program leaves it of its signals: what the test has, SIGCHLD
// ignored (a launcher that wants no zombies, a shell's `trap '' CHLD`), or every signal blocked
// (as a thread that waits for signals has them), SIGCHLD and SIGTERM among them.
enum class ParentSignals { inherited, sigchld_ignored, all_blocked };

// What a test child gets. Descriptors given here are the test's; the child's copies are made
// after the fork, so the test closes its own ends once the child is started.
struct ChildSetup {
    std::vector<std::string> argv {}; // argv[0] without a slash is looked up through PATH
    // Changes on top of the test's environment: a value sets the variable, nullopt unsets it.
    std::map<std::string, std::optional<std::string>> env {};
    std::string cwd {};    // empty: the test's own
    int in_fd = -1;        // standard input; -1 gives /dev/null...
    bool close_in = false; // ...or, with this, a closed descriptor 0
    int out_fd = -1;       // -1 gives /dev/null
    int err_fd = -1;       // -1 gives /dev/null
    int passed_fd = -1;    // kept open in the child as descriptor 3
    long killed_at = -1;   // a system call's number: the program dies (SIGSYS) entering it
    // System calls' numbers: each fails with EAGAIN, as a fork does at the process limit.
    std::vector<long> refused_calls {};
    ParentSignals parent_signals = ParentSignals::inherited;
};

// In a freshly forked child: SIGINT and SIGTERM at their defaults and unblocked, whatever the
// test was started with; leads a process group of its own, dies with the test (even one
// killed by SIGKILL), reads nothing and writes to the given descriptors, /dev/null for -1.
void enter_test_child(pid_t parent, int out_fd, int err_fd);

// Kills a child the test gave up on and collects it, so that it stays no zombie.
void kill_and_collect(pid_t child);

// Runs the body in a forked copy of the test, which ends with status 0 when the body returns,
// and gives that child's wait status; nullopt when no child could be started, or when it was
// still running at the timeout (it is then killed), so that a body that never ends fails the
// test rather than hanging it. The body reports through its exit status, never through the
// test's assertions, which the copy's end would lose.
std::optional<int> wait_status_of_forked(const std::function<void()>& body,
                                         std::chrono::milliseconds timeout = DEFAULT_WAIT);

// Starts the child as the leader of a new process group (see enter_test_child), SIGPIPE at
// its default whatever the test ignores. Throws when the program is not found in PATH; a
// working directory that cannot be entered gives exit status 126, a seccomp filter (killed_at,
// refused_calls) that the kernel refuses 125, a failed exec 127.
pid_t start_child(const ChildSetup& setup);

// Both ends of a fresh pipe, close-on-exec; throws when there are no descriptors left.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
};
Pipe open_pipe();

// The test's ends of a child's pipes: input still to be written, output still to be read.
struct ChildPipes {
    UniqueFd in;
    std::string_view pending_input; // closes `in` once written; must outlive the writing
    UniqueFd out;
    UniqueFd err;
    bool output_open() const { return out || err; }
};

struct PipedChild {
    pid_t pid = -1;
    ChildPipes pipes;
};

// Starts the child with its standard output and error on pipes to the test and, given input,
// its standard input too, fed from that text (which must outlive the pipes).
PipedChild start_piped_child(ChildSetup setup,
                             const std::optional<std::string>& input = std::nullopt);

// Waits at most the timeout (for ever when negative) until a pipe is ready, then writes what
// input the child takes and appends what it wrote. A pipe is closed at its end, so a test
// that waits for output on closed pipes just sleeps out the timeout.
void exchange_with_child(ChildPipes& pipes, std::string& out, std::string& err,
                         std::chrono::milliseconds timeout);

// The status a shell gives: the exit status, or 128 + the signal number.
int status_of(int wait_status);

// The child's status once it has exited, without waiting; nullopt while it runs.
std::optional<int> reap(pid_t pid);

// The child's status, waiting as long as it takes.
int wait_for_exit(pid_t pid);
