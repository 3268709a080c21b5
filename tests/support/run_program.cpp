// Starting a program with given arguments, environment and input, and collecting its output.
#include "support/run_program.hpp"

#include <chrono>
#include <signal.h>

ChildSetup child_setup(const ProgramRun& run) {
    ChildSetup setup;
    setup.argv = {run.program};
    setup.argv.insert(setup.argv.end(), run.args.begin(), run.args.end());
    setup.env = run.env;
    setup.cwd = run.cwd;
    setup.killed_at = run.killed_at;
    setup.refused_calls = run.refused_calls;
    setup.parent_signals = run.parent_signals;
    return setup;
}

ProgramResult run_program(const ProgramRun& run) {
    // A program that exits before reading all its input must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    ChildSetup setup = child_setup(run);
    setup.close_in = !run.input;
    PipedChild child = start_piped_child(setup, run.input);
    ProgramResult result;
    while (child.pipes.output_open())
        exchange_with_child(child.pipes, result.out, result.err, std::chrono::milliseconds(-1));
    child.pipes.in.reset();
    result.status = wait_for_exit(child.pid);
    return result;
}
