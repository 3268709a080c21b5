// Forking, setting up and talking to the programs tests start.
#include "support/child_process.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <linux/close_range.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "base/spawn.hpp"
#include "support/system_call_kill.hpp"

extern char** environ;

namespace {

// Xvfb's -displayfd and similar options name this descriptor.
constexpr int PASSED_FD = 3;

// Reads what is there into the sink; closes the pipe at its end or on an error.
void drain(UniqueFd& pipe, std::string& sink) {
    char buffer[4096];
    const ssize_t got = read(pipe.get(), buffer, sizeof buffer);
    if (got > 0)
        sink.append(buffer, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR)
        pipe.reset();
}

void feed(ChildPipes& pipes) {
    const ssize_t written =
        write(pipes.in.get(), pipes.pending_input.data(), pipes.pending_input.size());
    if (written > 0)
        pipes.pending_input.remove_prefix(static_cast<std::size_t>(written));
    // A child that exits before reading all its input gives EPIPE (the test ignores SIGPIPE).
    if ((written < 0 && errno != EINTR) || pipes.pending_input.empty())
        pipes.in.reset();
}

} // namespace

std::vector<std::string>
merged_environment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        const auto eq = text.find('=');
        if (eq != std::string::npos)
            env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> list;
    for (const auto& [name, value] : env)
        list.push_back(name + "=" + value);
    return list;
}

std::vector<char*> exec_array(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string find_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    return path != nullptr ? find_in_search_path(name, path).value_or("") : "";
}

void kill_and_collect(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

std::optional<int> wait_status_of_forked(const std::function<void()>& body,
                                         std::chrono::milliseconds timeout) {
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        body();
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(child, &status, WNOHANG);
        if (got == child)
            return status;
        if (got < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill_and_collect(child);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void enter_test_child(pid_t parent, int out_fd, int err_fd) {
    // A test started with SIGINT ignored (nohup, `cmd &` from a script) or with signals blocked
    // passes that on to every child, and a shell cannot trap a signal it started ignoring:
    // each child starts with the interrupt and termination signals as a terminal gives them.
    // SIGTERM is also the signal that ends the child with the test, just below.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &stop_signals, nullptr);
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) // the test died before the line above took effect
        _exit(127);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(out_fd >= 0 ? out_fd : null_fd, 1);
    dup2(err_fd >= 0 ? err_fd : null_fd, 2);
    if (null_fd > 2)
        close(null_fd);
}

pid_t start_child(const ChildSetup& setup) {
    const std::string& name = setup.argv.at(0);
    const std::string program = name.find('/') == std::string::npos ? find_in_path(name) : name;
    if (program.empty())
        throw std::runtime_error(name + " not found in PATH");
    // Everything the child needs is made before the fork: between fork and exec it only
    // rearranges descriptors.
    std::vector<std::string> argv_text = setup.argv;
    std::vector<char*> argv = exec_array(argv_text);
    std::vector<std::string> env_text = merged_environment(setup.env);
    std::vector<char*> envp = exec_array(env_text);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        enter_test_child(parent, setup.out_fd, setup.err_fd);
        if (setup.in_fd >= 0)
            dup2(setup.in_fd, 0);
        else if (setup.close_in)
            close(0);
        if (setup.passed_fd == PASSED_FD)
            fcntl(PASSED_FD, F_SETFD, 0);
        else if (setup.passed_fd >= 0)
            dup2(setup.passed_fd, PASSED_FD);
        // What the test itself inherited (a descriptor of ctest's or of the terminal's) stays
        // out of the program, so that a limit on open files counts the program's own alone.
        close_range(setup.passed_fd >= 0 ? PASSED_FD + 1 : PASSED_FD, ~0U, CLOSE_RANGE_CLOEXEC);
        signal(SIGPIPE, SIG_DFL);
        if (setup.parent_signals == ParentSignals::sigchld_ignored)
            signal(SIGCHLD, SIG_IGN);
        if (setup.parent_signals == ParentSignals::all_blocked) {
            sigset_t all;
            sigfillset(&all);
            sigprocmask(SIG_BLOCK, &all, nullptr);
        }
        if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0)
            _exit(126);
        if (setup.killed_at >= 0 && !kill_at_system_call(setup.killed_at))
            _exit(125);
        if (!setup.refused_calls.empty() && !fail_system_calls(setup.refused_calls, EAGAIN))
            _exit(125);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // Set it from both sides, so that the group exists before the test signals it.
    setpgid(pid, pid);
    return pid;
}

Pipe open_pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

PipedChild start_piped_child(ChildSetup setup, const std::optional<std::string>& input) {
    std::optional<Pipe> in;
    if (input)
        in = open_pipe();
    Pipe out = open_pipe();
    Pipe err = open_pipe();
    if (in)
        setup.in_fd = in->read.get();
    setup.out_fd = out.write.get();
    setup.err_fd = err.write.get();
    PipedChild child;
    child.pid = start_child(setup);
    // The child's ends close as this returns, so that the test sees the end of its output.
    if (in) {
        child.pipes.in = std::move(in->write);
        child.pipes.pending_input = *input;
    }
    child.pipes.out = std::move(out.read);
    child.pipes.err = std::move(err.read);
    return child;
}

void exchange_with_child(ChildPipes& pipes, std::string& out, std::string& err,
                         std::chrono::milliseconds timeout) {
    if (pipes.in && pipes.pending_input.empty())
        pipes.in.reset();
    pollfd fds[3];
    nfds_t count = 0;
    for (const auto& [pipe, events] :
         {std::pair {&pipes.in, POLLOUT}, std::pair {&pipes.out, POLLIN},
          std::pair {&pipes.err, POLLIN}})
        if (*pipe)
            fds[count++] = {pipe->get(), static_cast<short>(events), 0};
    if (count == 0) {
        if (timeout.count() > 0)
            std::this_thread::sleep_for(timeout);
        return;
    }
    const int ready =
        poll(fds, count, timeout.count() < 0 ? -1 : static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR)
        throw std::runtime_error("poll failed");
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        if (fds[i].fd == pipes.in.get())
            feed(pipes);
        else if (fds[i].fd == pipes.out.get())
            drain(pipes.out, out);
        else
            drain(pipes.err, err);
    }
}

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

int wait_for_exit(pid_t pid) {
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    return status_of(wait_status);
}
