// Detaching into the background, starting click commands, reaping them, reloading the config.
#include "control/processes.hpp"

#include <cerrno>
#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/config_reader.hpp"
#include "config/config_writer.hpp"
#include "text/files.hpp"

extern char** environ;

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
    // The dock ignores SIGPIPE for itself; the command gets the default back, as from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::string shell = "sh", option = "-c", text = *command;
    char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
    pid_t pid;
    // A command that cannot start is not reported: the dock just goes on.
    static_cast<void>(posix_spawnp(&pid, "sh", nullptr, &attributes, argv, environ));
    posix_spawnattr_destroy(&attributes);
}

void reap_children() {
    while (true) {
        const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
        if (reaped > 0 || (reaped < 0 && errno == EINTR))
            continue;
        return;
    }
}

void reload_config(Settings& settings, const Arguments& args) {
    write_missing_config(settings);
    Settings reloaded = load_config();
    apply_options(reloaded, args);
    settings = std::move(reloaded);
    if (!settings.quiet)
        print_err("wireGauge: config reloaded\n");
}
