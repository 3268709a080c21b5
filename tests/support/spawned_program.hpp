// Long-running programs for tests: started in a process group of their own, watched through
// their output, and always stopped, whatever the test does.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "support/run_program.hpp"

inline constexpr std::chrono::milliseconds DEFAULT_WAIT{10000};

// The full path of a program found through PATH, or an empty text.
std::string find_in_path(const std::string& name);

// In a freshly forked child: leads a process group of its own, dies with the test (even one
// killed by SIGKILL), reads nothing and writes to the given descriptors, /dev/null for -1.
void enter_test_child(pid_t parent, int out_fd, int err_fd);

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
    int out_fd_ = -1;
    int err_fd_ = -1;
    void collect(std::chrono::milliseconds timeout);
};
