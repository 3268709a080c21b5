// Runs the built wireGauge binary (or any program) as a user would, for whole-program tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.hpp"

struct ProgramRun {
    std::vector<std::string> args; // after the program name
    // Environment changes on top of the test's own: a value sets the variable, nullopt unsets it.
    std::map<std::string, std::optional<std::string>> env;
    std::optional<std::string> input {};    // standard input; nullopt gives a closed descriptor 0
    std::string cwd {};                     // empty: the test's own
    std::string program = WIREGAUGE_BINARY; // a name without a slash is looked up through PATH
    long killed_at = -1; // a system call's number: the program dies (SIGSYS) entering it
    std::vector<long> refused_calls {}; // system calls' numbers: each fails with EAGAIN
    ParentSignals parent_signals = ParentSignals::inherited;
};

struct ProgramResult {
    int status = -1; // exit status, or 128 + signal number
    std::string err; // everything written to standard error
    std::string out; // everything written to standard output
};

// The child the run describes: the program with its arguments, the environment changes and
// the working directory; its descriptors are for the caller to give.
ChildSetup child_setup(const ProgramRun& run);

// Starts the program, feeds its input, collects its output and waits for it.
ProgramResult run_program(const ProgramRun& run);
