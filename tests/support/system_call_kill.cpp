// Seccomp filters that stop a process at one system call: a kill, or a stop for its tracer.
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

#include "support/child_process.hpp"

namespace {

// The filter that answers the system call of that number with the action, and lets every
// other one through.
bool filter_system_call(long number, unsigned action) {
#if defined(__x86_64__)
    constexpr unsigned ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned ARCH = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(number), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, action),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter {sizeof program / sizeof program[0], program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

} // namespace

bool kill_at_system_call(long number) {
    return filter_system_call(number, SECCOMP_RET_KILL_PROCESS);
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
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
