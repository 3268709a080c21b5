// Detaching into the background, starting click commands, reaping them, reloading the config.
#include "control/processes.hpp"

#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/descriptors.hpp"
#include "base/spawn.hpp"
#include "config/config_reader.hpp"
#include "config/reload.hpp"
#include "netstat/interface.hpp"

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

LiveSettings reload_config(const Settings& running, const Arguments& args,
                           const ProcessInputs& inputs) {
    // The interface is detected on every reload, although only a file still to be written
    // uses it: one read of the route table per middle click keeps the file's existence a
    // question that the config layer alone asks.
    Settings reloaded = load_config_for_reload(config_path(inputs.home), running,
                                               detect_interface(inputs.proc_root, inputs.sys_root),
                                               inputs.proc_root);
    apply_options(reloaded, args);
    if (!reloaded.quiet)
        print_err("wireGauge: config reloaded\n");
    return live_part(reloaded);
}
