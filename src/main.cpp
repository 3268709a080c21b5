// Entry point: run modes and the one place where failures become "Error: " lines.
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

#include "base/descriptors.hpp"
#include "base/error.hpp"
#include "base/font_query.hpp"
#include "base/process_inputs.hpp"
#include "base/result.hpp"
#include "config/config_reader.hpp"
#include "config/config_writer.hpp"
#include "config/wizard.hpp"
#include "control/options.hpp"
#include "control/run_dock.hpp"
#include "netstat/interface.hpp"
#include "render/font.hpp"

namespace {

// A closed standard descriptor would be taken by the next file the program opens, and a
// message meant for standard error would land in that file.
void open_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open gives the lowest free descriptor, and every one below fd is open by now: this
        // is fd itself.
        static_cast<void>(::open("/dev/null", O_RDWR));
    }
}

// What a parent leaves of the signals is put right where it would change what the dock does. An
// ignored SIGCHLD has the kernel reap each child at once, so that the wait for fc-match fails and
// its answer is lost; a blocked SIGTERM would keep the dock from ending. Any other signal the
// parent ignored stays ignored, as it meant (nohup's SIGHUP).
void reset_inherited_signals() {
    std::signal(SIGCHLD, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Arguments are kept as the bytes they are: a PATH names the very file the user means even
// when it is not UTF-8. apply_options makes the values it stores into text.
Arguments collect_arguments(int argc, char** argv) {
    return Arguments(argv, argv + argc);
}

// A variable set to the empty text stays that, apart from one that is not set: an empty PATH
// names the current folder, where an unset one means the C library's own search path.
std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Where programs are looked for: PATH, or without it where the C library's own search looks.
std::string program_search_path() {
    if (std::optional<std::string> path = environment_variable("PATH"))
        return std::move(*path);
    std::string path(::confstr(_CS_PATH, nullptr, 0), '\0');
    ::confstr(_CS_PATH, path.data(), path.size());
    path.resize(std::strlen(path.c_str()));
    return path;
}

// The one place the program looks at its environment and names the kernel's folders and the
// font files it falls back on.
ProcessInputs read_process_inputs() {
    return {.home = environment_variable("HOME"),
            .display = environment_variable("DISPLAY"),
            .proc_root = "/proc",
            .sys_root = "/sys",
            .search_path = program_search_path(),
            .fallback_fonts = {FALLBACK_FONT_PATHS.begin(), FALLBACK_FONT_PATHS.end()}};
}

Result<int> run(const Arguments& args, const ProcessInputs& inputs) {
    const std::optional<std::string> default_path = config_path(inputs.home);
    Settings settings = load_config(default_path);
    apply_options(settings, args);
    const bool configure = has_argument(args, "--configure");
    if (!configure && !has_argument(args, "--write-config"))
        return run_dock(std::move(settings), args, inputs);
    const std::optional<std::string> detected = detect_interface(inputs.proc_root, inputs.sys_root);
    if (configure)
        settings = run_wizard(settings, detected, query_monospace_font(inputs.search_path));
    const std::optional<std::string> path = write_config_path_argument(args);
    return confirm_and_write_config(settings, path ? path : default_path, detected,
                                    inputs.proc_root);
}

int run_main(int argc, char** argv) {
    const Arguments args = collect_arguments(argc, argv);

    if (wants_help(args)) {
        print_err(HELP_TEXT);
        return 0;
    }
    if (const auto unknown = find_unknown_option(args)) {
        print_err("wireGauge: unknown option '" + escaped(*unknown) + "'\n");
        print_err("Try 'wireGauge --help' for usage information.\n");
        return 1;
    }
    const Result<int> status = run(args, read_process_inputs());
    if (!status) {
        print_err("Error: " + describe_fatal(status.error()) + "\n");
        return 1;
    }
    return status.value();
}

} // namespace

int main(int argc, char** argv) {
    open_standard_descriptors();
    reset_inherited_signals();
    std::signal(SIGPIPE, SIG_IGN);
    // Memory running out (a huge argument list, a tiny ulimit -v) ends the run with an "Error: "
    // line like any other failure, not with an abort.
    try {
        return run_main(argc, argv);
    } catch (const std::bad_alloc&) {
        print_err("Error: " + describe_fatal(Error::os(ENOMEM)) + "\n");
    } catch (const std::exception& error) {
        print_err("Error: " + describe_fatal(Error::own(error.what())) + "\n");
    }
    return 1;
}
