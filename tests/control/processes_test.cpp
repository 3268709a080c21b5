// Click commands: started through sh with a clean signal slate, never waited for, always reaped.
#include "control/processes.hpp"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include "support/spawned_program.hpp"
#include "support/temp_dir.hpp"

namespace {

bool has_no_children() {
    return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// The bit of a signal in the masks of /proc/<pid>/status.
std::uint64_t signal_bit(int signal_number) {
    return std::uint64_t {1} << (signal_number - 1);
}

// Reaps until nothing is counted and the kernel has no child of ours left either.
bool all_reaped(ClickCommands& commands) {
    return eventually([&] {
        reap_children(commands);
        return commands.unreaped == 0 && has_no_children();
    });
}

TEST(ClickCommand, RunsThroughTheShellWithSigpipeBackAtDefault) {
    TempDir dir;
    ClickCommands commands;
    signal(SIGPIPE, SIG_IGN);
    run_click_command(commands, "grep '^SigIgn:' /proc/$$/status > '" + dir / "status" + "'");
    ASSERT_TRUE(
        eventually([&] { return read_file(dir / "status").find('\n') != std::string::npos; }));
    const std::string line = read_file(dir / "status");
    const std::uint64_t ignored =
        std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
    EXPECT_EQ(ignored & signal_bit(SIGPIPE), 0u) << line;
    EXPECT_TRUE(all_reaped(commands));
}

TEST(ClickCommand, ReturnsWhileTheCommandRunsOn) {
    TempDir dir;
    ClickCommands commands;
    run_click_command(commands, "echo $$ > '" + dir / "pid" + "'; exec sleep 30");
    ASSERT_TRUE(eventually([&] { return read_file(dir / "pid").find('\n') != std::string::npos; }));
    const pid_t pid = std::stoi(read_file(dir / "pid"));
    reap_children(commands);
    EXPECT_EQ(kill(pid, 0), 0) << "the command must still be running";
    EXPECT_EQ(commands.unreaped, 1u) << "a running command stays counted";
    kill(pid, SIGKILL);
    EXPECT_TRUE(all_reaped(commands));
}

TEST(ClickCommand, AbsentOrEmptyStartsNothing) {
    ASSERT_TRUE(has_no_children());
    ClickCommands commands;
    run_click_command(commands, std::nullopt);
    run_click_command(commands, "");
    EXPECT_TRUE(has_no_children());
    EXPECT_EQ(commands.unreaped, 0u);
}

// Commands that end in any order, some while others still run, are all collected: a reap
// that finds one still running leaves the rest counted for a later pass.
TEST(ClickCommand, ManyFinishedCommandsLeaveNoZombie) {
    TempDir dir;
    ClickCommands commands;
    constexpr int COMMANDS = 40;
    run_click_command(commands, "sleep 1; echo slow >> '" + dir / "slow" + "'");
    for (int i = 0; i < COMMANDS; ++i)
        run_click_command(commands, "echo x >> '" + dir / "log" + "'");
    EXPECT_EQ(commands.unreaped, COMMANDS + 1u);
    ASSERT_TRUE(eventually([&] { return read_file(dir / "log").size() == 2 * COMMANDS; }));
    reap_children(commands);
    EXPECT_TRUE(all_reaped(commands));
    EXPECT_EQ(read_file(dir / "slow"), "slow\n");
}

} // namespace
