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
    EXPECT_TRUE(eventually([] {
        reap_children();
        return has_no_children();
    }));
}

TEST(ClickCommand, ReturnsWhileTheCommandRunsOn) {
    TempDir dir;
    run_click_command("echo $$ > '" + dir / "pid" + "'; exec sleep 30");
    ASSERT_TRUE(eventually([&] { return read_file(dir / "pid").find('\n') != std::string::npos; }));
    const pid_t pid = std::stoi(read_file(dir / "pid"));
    reap_children();
    EXPECT_EQ(kill(pid, 0), 0) << "the command must still be running";
    kill(pid, SIGKILL);
    EXPECT_TRUE(eventually([] {
        reap_children();
        return has_no_children();
    }));
}

TEST(ClickCommand, AbsentOrEmptyStartsNothing) {
    ASSERT_TRUE(has_no_children());
    run_click_command(std::nullopt);
    run_click_command("");
    EXPECT_TRUE(has_no_children());
}

TEST(ClickCommand, ManyFinishedCommandsLeaveNoZombie) {
    TempDir dir;
    constexpr int COMMANDS = 40;
    for (int i = 0; i < COMMANDS; ++i)
        run_click_command("echo x >> '" + dir / "log" + "'");
    ASSERT_TRUE(eventually([&] { return read_file(dir / "log").size() == 2 * COMMANDS; }));
    EXPECT_TRUE(eventually([] {
        reap_children();
        return has_no_children();
    }));
}

} // namespace
