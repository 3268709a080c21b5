// A kill at a chosen moment: the process dies (SIGSYS) as it enters a given system call.
#pragma once

// From here on, this process and what it executes die at once when they enter the system call
// of that number, as a kill from outside would end them there; false when the kernel refuses
// the filter. Meant for a forked child of a test, before it runs or executes what is tested.
bool kill_at_system_call(long number);
