// Starting Xvfb and Fluxbox for tests, and stopping them whatever happens.
#include "support/x_server.hpp"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include "support/spawned_program.hpp"
#include "support/x_probe.hpp"

namespace {

constexpr int STARTUP_TIMEOUT_MS = 15000;

// Xvfb writes its display number to this descriptor once it accepts connections, which
// both picks a free display and tells us when the server is ready.
constexpr int DISPLAY_FD = 3;

int read_display_number(int fd) {
    std::string text;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(STARTUP_TIMEOUT_MS);
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return -1;
        pollfd watch = {fd, POLLIN, 0};
        const int ready = poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return -1;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return std::stoi(text);
}

// An X authority file with one cookie for any address and display, in the file's format: each
// field is a big-endian 16-bit length followed by its bytes.
std::string write_authority_file(const TempDir& dir) {
    std::string entry = {char(0xff), char(0xff)}; // FamilyWild
    const auto field = [&](const std::string& bytes) {
        entry += char(bytes.size() >> 8);
        entry += char(bytes.size() & 0xff);
        entry += bytes;
    };
    field("");
    field("");
    field("MIT-MAGIC-COOKIE-1");
    field("wireGauge-secret");
    const std::string path = dir / "authority";
    write_file(path, entry);
    return path;
}

pid_t start_xvfb(const std::string& screen, const std::string& authority, int& number) {
    int display_pipe[2];
    if (pipe2(display_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        enter_test_child(parent, -1, -1);
        if (display_pipe[1] == DISPLAY_FD)
            fcntl(DISPLAY_FD, F_SETFD, 0);
        else
            dup2(display_pipe[1], DISPLAY_FD);
        std::vector<const char*> args = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                                         screen.c_str(), "-nolisten",  "tcp", "-noreset"};
        if (!authority.empty()) {
            args.push_back("-auth");
            args.push_back(authority.c_str());
        }
        args.push_back(nullptr);
        execvp("Xvfb", const_cast<char* const*>(args.data()));
        _exit(127);
    }
    setpgid(pid, pid);
    close(display_pipe[1]);
    number = read_display_number(display_pipe[0]);
    close(display_pipe[0]);
    return pid;
}

} // namespace

XServer::XServer(const std::string& screen, bool require_cookie) {
    std::string authority;
    if (require_cookie) {
        authority_dir = std::make_unique<TempDir>();
        authority = write_authority_file(*authority_dir);
    }
    server = start_xvfb(screen, authority, number);
    if (number < 0) {
        stop();
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
}

XServer::~XServer() {
    stop();
}

void XServer::start_fluxbox() {
    window_manager_home = std::make_unique<TempDir>();
    window_manager = spawn_in_group(
        {"fluxbox"}, {{"DISPLAY", display()}, {"HOME", window_manager_home->path.string()}});
    XConnection probe = connect_or_throw(display());
    const bool managing = eventually([&] { return window_manager_check(probe.get()) != XCB_NONE; },
                                     std::chrono::milliseconds(STARTUP_TIMEOUT_MS));
    if (!managing)
        throw std::runtime_error("Fluxbox did not start managing " + display());
}

void XServer::stop() {
    if (window_manager > 0)
        stop_process_group(window_manager);
    window_manager = -1;
    if (server > 0)
        stop_process_group(server);
    server = -1;
}
