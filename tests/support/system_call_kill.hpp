// A kill or a failure at a chosen moment: the process dies (SIGSYS) as it enters a given system
// call, or given calls fail as the kernel would refuse them.
#pragma once

#include <span>

// From here on, this process and what it executes die at once when they enter the system call
// of that number, as a kill from outside would end them there; false when the kernel refuses
// the filter. Meant for a forked child of a test, before it runs or executes what is tested.
bool kill_at_system_call(long number);

// From here on, every system call of these numbers fails with the error, in this process and
// what it executes; false when the kernel refuses the filter. Meant, like the kill, for a forked
// child of a test.
bool fail_system_calls(std::span<const long> numbers, int error);
