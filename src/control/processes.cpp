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

void run_click_command(ClickCommands& commands, const std::optional<std::string>& command) {
    if (!command || command->empty())
        return;
    // A command that cannot start is not reported: the dock just goes on.
    if (spawn_program({"sh", "-c", *command}))
        ++commands.unreaped;
}

void reap_children(ClickCommands& commands) {
    while (commands.unreaped > 0) {
        const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
        if (reaped > 0) {
            --commands.unreaped;
        } else if (reaped == 0) {
            return; // the rest are still running
        } else if (errno != EINTR) {
            // No child at all (ECHILD): whatever was counted has been collected already.
            commands.unreaped = 0;
        }
    }
}
