// Starting, watching and stopping long-running programs for tests.
#include "support/spawned_program.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds POLL_STEP{10};
constexpr std::chrono::milliseconds STOP_GRACE{3000};

int status_of(int wait_status) {
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

std::optional<int> reap(pid_t pid) {
    int wait_status = 0;
    pid_t got;
    while ((got = waitpid(pid, &wait_status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == pid)
        return status_of(wait_status);
    return std::nullopt;
}

} // namespace

void enter_test_child(pid_t parent, int out_fd, int err_fd) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) // the test died before the line above took effect
        _exit(127);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    dup2(err_fd >= 0 ? err_fd : null_fd, 2);
}

std::string find_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string dir(rest.substr(0, colon));
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

pid_t spawn_in_group(const std::vector<std::string>& argv,
                     const std::map<std::string, std::optional<std::string>>& env, int out_fd,
                     int err_fd) {
    const std::string program =
        argv.at(0).find('/') == std::string::npos ? find_in_path(argv[0]) : argv[0];
    if (program.empty())
        throw std::runtime_error(argv[0] + " not found in PATH");
    std::vector<std::string> argv_text = argv;
    std::vector<char*> args = exec_array(argv_text);
    std::vector<std::string> env_text = merged_environment(env);
    std::vector<char*> envp = exec_array(env_text);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        enter_test_child(parent, out_fd, err_fd);
        signal(SIGPIPE, SIG_DFL);
        execve(program.c_str(), args.data(), envp.data());
        _exit(127);
    }
    // Set it from both sides, so that the group exists before the parent signals it.
    setpgid(pid, pid);
    return pid;
}

std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        if (auto status = reap(pid))
            return status;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(POLL_STEP);
    }
}

int stop_process_group(pid_t leader) {
    kill(-leader, SIGTERM);
    std::optional<int> status = wait_child(leader, STOP_GRACE);
    kill(-leader, SIGKILL);
    if (!status) {
        int wait_status = 0;
        while (waitpid(leader, &wait_status, 0) < 0 && errno == EINTR) {
        }
        status = status_of(wait_status);
    }
    return *status;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(POLL_STEP);
    }
    return true;
}

SpawnedProgram::SpawnedProgram(const ProgramRun& run) {
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> argv = {run.program};
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    pid = spawn_in_group(argv, run.env, out_pipe[1], err_pipe[1]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
}

SpawnedProgram::~SpawnedProgram() {
    stop();
    if (out_fd_ >= 0)
        close(out_fd_);
    if (err_fd_ >= 0)
        close(err_fd_);
}

void SpawnedProgram::collect(std::chrono::milliseconds timeout) {
    if (!status)
        status = reap(pid);
    pollfd fds[2];
    int count = 0;
    for (int fd : {out_fd_, err_fd_})
        if (fd >= 0)
            fds[count++] = {fd, POLLIN, 0};
    if (count == 0) {
        std::this_thread::sleep_for(timeout);
        return;
    }
    if (poll(fds, count, static_cast<int>(timeout.count())) <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        const bool is_out = fds[i].fd == out_fd_;
        if (got > 0) {
            (is_out ? out : err).append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            close(fds[i].fd);
            (is_out ? out_fd_ : err_fd_) = -1;
        }
    }
}

bool SpawnedProgram::wait_until(const std::function<bool()>& condition,
                                std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        collect(std::chrono::milliseconds(0));
        if (condition())
            return true;
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        collect(std::min(POLL_STEP,
                         std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now)));
    }
}

bool SpawnedProgram::wait_for_err(std::string_view text, std::chrono::milliseconds timeout) {
    return wait_until([&] { return err.find(text) != std::string::npos; }, timeout);
}

std::optional<int> SpawnedProgram::wait_exit(std::chrono::milliseconds timeout) {
    wait_until([&] { return status.has_value(); }, timeout);
    // Whatever the program wrote just before it ended is still in the pipes.
    if (status)
        while (out_fd_ >= 0 || err_fd_ >= 0) {
            const std::size_t before = out.size() + err.size();
            collect(std::chrono::milliseconds(20));
            if (out.size() + err.size() == before)
                break;
        }
    return status;
}

int SpawnedProgram::stop() {
    if (!status)
        status = stop_process_group(pid);
    else
        kill(-pid, SIGKILL); // commands it started may still run in its group
    return *status;
}
