// Detaching into the background, handing the reaping to the kernel, starting click commands.
#include "control/processes.hpp"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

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

void hand_reaping_to_kernel() {
    // SA_NOCLDWAIT at the default action, not SIG_IGN: execve clears the flags but keeps an
    // ignored signal ignored, so a click command's shell still gets its own children's status.
    struct sigaction reaping {};
    reaping.sa_handler = SIG_DFL;
    sigemptyset(&reaping.sa_mask);
    reaping.sa_flags = SA_NOCLDWAIT;
    // Fails only for an invalid signal or flag.
    static_cast<void>(::sigaction(SIGCHLD, &reaping, nullptr));
    // The flag reaps only the children that end from now on; an inherited one may have ended
    // already, in any process group. A wait that does not block is never interrupted.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

void run_click_command(const std::optional<std::string>& command) {
    if (!command || command->empty())
        return;
    // A command that cannot start is not reported: the dock just goes on.
    static_cast<void>(spawn_program({"sh", "-c", *command}));
}
