// The dock as main runs it, in a forked copy of the test.
#include "support/forked_dock.hpp"

#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

#include "base/descriptors.hpp"
#include "base/error.hpp"
#include "base/result.hpp"
#include "config/apply_options.hpp"
#include "config/config_reader.hpp"
#include "config/settings.hpp"
#include "control/run_dock.hpp"
#include "support/child_process.hpp"
#include "support/spawned_program.hpp"

// Forks the test and runs the dock's start-up sequence in the child, while the parent's
// constructor returns at once with the pid. The child loads the config before applying the
// options, so the options win, and leaves through _exit so that it never returns into the test's
// code. exited and the destructor share status.
ForkedDock::ForkedDock(const Arguments& args, const ProcessInputs& inputs,
                       const std::string& err_path) {
    const UniqueFd err(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const pid_t parent = ::getpid();
    pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid > 0)
        return;
    enter_test_child(parent, -1, err.get());
    Settings settings = load_config(config_path(inputs.home));
    apply_options(settings, args);
    const Result<int> ran = run_dock(std::move(settings), args, inputs);
    if (!ran)
        print_err("Error: " + describe_fatal(ran.error()) + "\n");
    ::_exit(ran ? ran.value() : 1);
}

ForkedDock::~ForkedDock() {
    // Once status is set the pid has been reaped and the system may reuse it, so signalling it
    // could hit a stranger.
    if (!status)
        stop_process_group(pid);
}

bool ForkedDock::exited() {
    if (!status)
        status = reap(pid);
    return status.has_value();
}
