// Long-running programs for tests: started in a process group of their own, watched through
// their output, and always stopped, whatever the test does.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "support/child_process.hpp"
#include "support/run_program.hpp"

// Starts argv[0] (looked up through PATH) as the leader of a new process group, with the
// environment changes applied, standard input on /dev/null and output to /dev/null unless the
// descriptors are given.
pid_t spawn_in_group(const std::vector<std::string>& argv,
                     const std::map<std::string, std::optional<std::string>>& env = {},
                     int out_fd = -1, int err_fd = -1);

// SIGTERM to the group, a grace period for the leader, then SIGKILL to the group. Gives the
// leader's status (exit status, or 128 + signal number).
int stop_process_group(pid_t leader);

// The status of a child that has exited (exit status or 128 + signal), waiting at most timeout.
std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds timeout = DEFAULT_WAIT);

// True once the condition holds, polling every few milliseconds until the timeout.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = DEFAULT_WAIT);

// A program running alongside the test, its standard output and error collected as they come.
// Its standard input is /dev/null: the run's input is for run_program alone.
struct SpawnedProgram {
    pid_t pid = -1;
    std::string out;
    std::string err;
    std::optional<int> status; // set once the program has exited

    explicit SpawnedProgram(const ProgramRun& run);
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    // Collects output until the condition holds or the timeout passes; true if it held.
    bool wait_until(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = DEFAULT_WAIT);
    bool wait_for_err(std::string_view text, std::chrono::milliseconds timeout = DEFAULT_WAIT);
    // The exit status, or nullopt when the program is still running after the timeout.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = DEFAULT_WAIT);
    // Stops the program and everything left in its process group; gives its status.
    int stop();

  private:
    ChildPipes pipes_;
    void collect(std::chrono::milliseconds timeout);
};

// How many whole lines of the program's output are exactly the given line.
std::size_t count_lines(const std::string& text, const std::string& line);
