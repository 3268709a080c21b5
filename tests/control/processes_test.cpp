// Click commands: started through sh with a clean signal slate and never waited for.
#include "control/processes.hpp"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/wait.h>

#include "support/spawned_program.hpp"
#include "support/temp_dir.hpp"

namespace {

// The test reaps its own children: the kernel does so only for the running dock.
bool no_child_left() {
    return eventually([] {
        pid_t reaped = 0;
        while ((reaped = waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        return reaped < 0 && errno == ECHILD;
    });
}

// The bit of a signal in the masks of /proc/<pid>/status.
std::uint64_t signal_bit(int signal_number) {
    return std::uint64_t {1} << (signal_number - 1);
}

TEST(ClickCommand, RunsThroughTheShellWithSigpipeBackAtDefault) {
    TempDir dir;
    signal(SIGPIPE, SIG_IGN);
    run_click_command("grep '^SigIgn:' /proc/$$/status > '" + dir / "status" + "'");
    ASSERT_TRUE(
        eventually([&] { return read_file(dir / "status").find('\n') != std::string::npos; }));
    const std::string line = read_file(dir / "status");
    const std::uint64_t ignored =
        std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
    EXPECT_EQ(ignored & signal_bit(SIGPIPE), 0u) << line;
    EXPECT_TRUE(no_child_left());
}

TEST(ClickCommand, ReturnsWhileTheCommandRunsOn) {
    TempDir dir;
    run_click_command("echo $$ > '" + dir / "pid" + "'; exec sleep 30");
    ASSERT_TRUE(eventually([&] { return read_file(dir / "pid").find('\n') != std::string::npos; }));
    const pid_t pid = std::stoi(read_file(dir / "pid"));
    EXPECT_EQ(kill(pid, 0), 0) << "the command must still be running";
    kill(pid, SIGKILL);
    EXPECT_TRUE(no_child_left());
}

TEST(ClickCommand, AbsentOrEmptyStartsNothing) {
    ASSERT_TRUE(no_child_left());
    run_click_command(std::nullopt);
    run_click_command("");
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

} // namespace
