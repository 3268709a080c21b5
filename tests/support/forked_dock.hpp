// The dock as main runs it, in a forked copy of the test: for tests that give it a sys or proc
// tree of their own, which the built binary cannot be pointed at.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

#include "base/process_inputs.hpp"
#include "config/apply_options.hpp"

// Loads the config file, lays the options over it and runs run_dock with the inputs, in a forked
// child whose standard error goes to the file at err_path. The child and everything it started
// are stopped when the record goes, unless it has exited.
struct ForkedDock {
    pid_t pid = -1;
    std::optional<int> status; // set once the dock has exited and been reaped

    ForkedDock(const Arguments& args, const ProcessInputs& inputs, const std::string& err_path);
    ~ForkedDock();
    ForkedDock(const ForkedDock&) = delete;
    ForkedDock& operator=(const ForkedDock&) = delete;

    // Reaps the dock if it has exited, without waiting.
    bool exited();
};
