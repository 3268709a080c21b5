// Starting, watching and stopping long-running programs for tests.
#include "support/spawned_program.hpp"

#include <algorithm>
#include <signal.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds POLL_STEP {10};
// A program that handles SIGTERM ends well within this even on a busy machine.
constexpr std::chrono::milliseconds STOP_GRACE {10000};

} // namespace

pid_t spawn_in_group(const std::vector<std::string>& argv,
                     const std::map<std::string, std::optional<std::string>>& env, int out_fd,
                     int err_fd) {
    return start_child({.argv = argv, .env = env, .out_fd = out_fd, .err_fd = err_fd});
}

std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds timeout) {
    // The child is checked before the deadline, so even a zero timeout reaps one that has already
    // exited.
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (auto status = reap(pid))
            return status;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(POLL_STEP);
    }
}

int stop_process_group(pid_t leader) {
    // A negative pid addresses the whole group, so programs the leader started get the signal too.
    kill(-leader, SIGTERM);
    std::optional<int> status = wait_child(leader, STOP_GRACE);
    // Sent even when the leader ended in time, because other members of the group may have
    // outlived it. It also ends a leader that did not react to SIGTERM, so the wait below can
    // finish.
    kill(-leader, SIGKILL);
    if (!status)
        status = wait_for_exit(leader);
    return *status;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(POLL_STEP);
    }
    return true;
}

SpawnedProgram::SpawnedProgram(const ProgramRun& run) {
    PipedChild child = start_piped_child(child_setup(run));
    pid = child.pid;
    pipes_ = std::move(child.pipes);
}

SpawnedProgram::~SpawnedProgram() {
    stop();
}

void SpawnedProgram::collect(std::chrono::milliseconds timeout) {
    // A child can be reaped only once, so a status already obtained is kept and the pid is not
    // asked about again.
    if (!status)
        status = reap(pid);
    exchange_with_child(pipes_, out, err, timeout);
}

bool SpawnedProgram::wait_until(const std::function<bool()>& condition,
                                std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        // Output and status are refreshed before each check, so the condition never judges stale
        // data and is tested at least once, even with a zero timeout.
        collect(std::chrono::milliseconds(0));
        if (condition())
            return true;
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        // Waits on the pipes for at most one step, or for what is left: with 4 ms to the deadline,
        // 4 ms and not 10.
        collect(std::min(POLL_STEP,
                         std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
    }
}

bool SpawnedProgram::wait_for_err(std::string_view text, std::chrono::milliseconds timeout) {
    return wait_until([&] { return err.find(text) != std::string::npos; }, timeout);
}

std::optional<int> SpawnedProgram::wait_exit(std::chrono::milliseconds timeout) {
    wait_until([&] { return status.has_value(); }, timeout);
    // Whatever the program wrote just before it ended is still in the pipes.
    if (status)
        while (pipes_.output_open()) {
            // Closed pipes alone cannot end this loop, since a descendant may still hold the write
            // ends. A 20 ms round that adds nothing to either text ends it as well.
            const std::size_t before = out.size() + err.size();
            collect(std::chrono::milliseconds(20));
            if (out.size() + err.size() == before)
                break;
        }
    return status;
}

int SpawnedProgram::stop() {
    // The destructor calls this again after an explicit stop; the stored status then avoids a
    // second wait for a child already reaped.
    if (!status)
        status = stop_process_group(pid);
    else
        kill(-pid, SIGKILL); // commands it started may still run in its group
    return *status;
}

std::size_t count_lines(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    // A match counts only at the start of a line: in "ab\nb\n" the line "b" is found at 1 and 3,
    // but only 3 follows a newline, giving 1. A last line without its newline is not counted.
    for (std::size_t at = text.find(line + "\n"); at != std::string::npos;
         at = text.find(line + "\n", at + 1))
        count += at == 0 || text[at - 1] == '\n';
    return count;
}
