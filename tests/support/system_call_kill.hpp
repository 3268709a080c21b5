// A chosen moment in a process: it dies (SIGSYS), or waits while the test acts, as it enters a
// given system call; or given calls fail as the kernel would refuse them.
#pragma once

#include <functional>
#include <optional>
#include <span>

// From here on, this process and what it executes die at once when they enter the system call
// of that number, as a kill from outside would end them there; false when the kernel refuses
// the filter. Meant for a forked child of a test, before it runs or executes what is tested.
bool kill_at_system_call(long number);

// The exit status of a child that could not be stopped at its system call: the kernel refused
// the tracing or the filter (a container without ptrace).
inline constexpr int PAUSE_REFUSED = 125;

// Runs the body in a forked copy of the test that stops as it enters the system call of that
// number; the first time, meanwhile runs in the test while the child waits, and then the call
// goes on as it would have. Gives the child's wait status (it ends with 0 when the body
// returns; PAUSE_REFUSED above), or nullopt when no child could be started or it was still
// running at the deadline. As with wait_status_of_forked, the body reports through its exit
// status or files, never through the test's assertions.
std::optional<int> wait_status_paused_at(long number, const std::function<void()>& body,
                                         const std::function<void()>& meanwhile);

// From here on, every system call of these numbers fails with the error, in this process and
// what it executes; false when the kernel refuses the filter. Meant, like the kill, for a forked
// child of a test.
bool fail_system_calls(std::span<const long> numbers, int error);
