// Detaching into the background, starting click commands and reaping them.
#include "control/processes.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/descriptors.hpp"
#include "base/spawn.hpp"

void detach(bool quiet) {
    const pid_t child = fork();
    if (child < 0) {
        print_err("wireGauge: fork failed\n");
        std::exit(1);
    }
    if (child > 0) {
        if (!quiet)
            print_err("wireGauge: backgrounded (pid " + std::to_string(child) + ")\n");
        std::exit(0);
    }
    // Leaves the terminal's session; the dock runs on even if this fails.
    static_cast<void>(setsid());
}

void run_click_command(const std::optional<std::string>& command) {
    if (!command || command->empty())
        return;
    // A command that cannot start is not reported: the dock just goes on.
    static_cast<void>(spawn_program({"sh", "-c", *command}));
}

void reap_children() {
    while (true) {
        const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
        if (reaped > 0 || (reaped < 0 && errno == EINTR))
            continue;
        return;
    }
}
