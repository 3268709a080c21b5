// Seccomp filters that stop a process at a system call (a kill, or a stop for its tracer) or
// make given calls fail.
#include "support/system_call_kill.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/child_process.hpp"

namespace {

#if defined(__x86_64__)
constexpr unsigned ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned ARCH = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned ARCH = 0;
#endif

// The filter: the action for each of the numbers, every other call (and another
// architecture's) allowed.
bool install(std::span<const long> numbers, unsigned action) {
    if (ARCH == 0)
        return false;
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    // A match jumps over the rest of the comparisons and the allowing return.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(numbers[i]),
                                   static_cast<unsigned char>(numbers.size() - i), 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    const sock_fprog filter {static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The filter for one system call.
bool filter_system_call(long number, unsigned action) {
    const long numbers[] = {number};
    return install(numbers, action);
}

} // namespace

bool kill_at_system_call(long number) {
    return filter_system_call(number, SECCOMP_RET_KILL_PROCESS);
}

bool fail_system_calls(std::span<const long> numbers, int error) {
    return install(numbers, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA));
}

std::optional<int> wait_status_paused_at(long number, const std::function<void()>& body,
                                         const std::function<void()>& meanwhile) {
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // Traced before the filter is in place: a traced call without a tracer would fail.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || ::raise(SIGSTOP) != 0 ||
            !filter_system_call(number, SECCOMP_RET_TRACE))
            ::_exit(PAUSE_REFUSED);
        body();
        ::_exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + DEFAULT_WAIT;
    bool paused = false;
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(child, &status, WNOHANG);
        if (got == child && (WIFEXITED(status) || WIFSIGNALED(status)))
            return status;
        if (got == child && WIFSTOPPED(status)) {
            int signal = 0;
            if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
                if (!paused)
                    meanwhile();
                paused = true;
            } else if (WSTOPSIG(status) == SIGSTOP && !paused) {
                // Its own stop after PTRACE_TRACEME; the child dies with the test.
                ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                         PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL);
            } else {
                signal = WSTOPSIG(status);
            }
            ::ptrace(PTRACE_CONT, child, nullptr, signal);
            continue;
        }
        if (got < 0 && errno != EINTR)
            return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill_and_collect(child);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
