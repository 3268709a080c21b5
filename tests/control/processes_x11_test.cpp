// The running dock's children on a real X server: whether it started them for clicks or
// inherited them from the script that started it, none stays a zombie, and an idle dock asks
// the kernel for none of them; what its parent did with signals changes none of them.
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/dock_under_test.hpp"
#include "support/shared_x_server.hpp"
#include "support/spawned_program.hpp"
#include "support/stand_in_fc_match.hpp"
#include "support/x_probe.hpp"

namespace {

// A user's start-up script, which leaves a child running and execs the dock in its place: the
// child is the dock's.
const std::string LEAVES_A_CHILD_RUNNING = R"(sleep 2 & exec "$0" "$@")";
// The same with a child in a session of its own (so in another process group) that ended
// before the dock started. The shell would reap it on its own, so a perl in between forks it
// and waits for it to end without reaping it.
const std::string LEAVES_A_ZOMBIE_IN_ANOTHER_GROUP = R"(exec perl -MPOSIX -e '
    my $pid = fork() // die;
    if ($pid == 0) { POSIX::setsid(); POSIX::_exit(0); }
    sub state_of { open(my $f, "<", "/proc/$pid/stat") or return ""; (split " ", <$f>)[2] }
    select(undef, undef, undef, 0.01) until state_of() eq "Z";
    exec @ARGV or die;' "$0" "$@")";

// The dock started by the script, whose arguments are the dock's command line. Click commands
// run in HOME.
ProgramRun started_by_script(const XServer& server, const TempDir& home,
                             const std::string& script) {
    ProgramRun run = dock_program(server, home, {"--quiet"});
    std::vector<std::string> args = {"-c", script, run.program};
    args.insert(args.end(), run.args.begin(), run.args.end());
    run.args = std::move(args);
    run.program = "sh";
    run.cwd = home.path.string();
    return run;
}

// Once the dock has no child left in the process table, each one it had has ended and been
// reaped: a zombie stays in the table until then.
testing::AssertionResult no_child_left(SpawnedProgram& dock) {
    if (dock.wait_until([&] { return children_of_process(dock.pid).empty(); }))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "children left: " << testing::PrintToString(children_of_process(dock.pid));
}

struct ReapCase {
    const char* name;
    std::string script = LEAVES_A_CHILD_RUNNING;
    std::string left_click = "";
    int clicks = 0;
    // What the click commands append to the file "log" in HOME, once all of them have ended.
    std::string log = "";
};

std::ostream& operator<<(std::ostream& out, const ReapCase& c) {
    return out << c.name;
}

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

class ReapTest : public SharedXServerTest<ReapTest, ::testing::TestWithParam<ReapCase>> {};

TEST_P(ReapTest, NoChildOfTheDockStaysAZombie) {
    const ReapCase& c = GetParam();
    TempDir home;
    write_file(config_file(home), "left_click = " + c.left_click + "\n");
    SpawnedProgram dock(started_by_script(*server, home, c.script));
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE) << dock.err;
    if (c.clicks > 0)
        click(*server, window, 30, 30, 1, c.clicks);
    const std::string log = home / "log";
    EXPECT_TRUE(dock.wait_until([&] { return read_file(log) == c.log; })) << read_file(log);
    EXPECT_TRUE(no_child_left(dock));
    EXPECT_FALSE(dock.status) << dock.err;
    EXPECT_EQ(dock.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Children, ReapTest,
    ::testing::Values(
        ReapCase {.name = "inherited_running"},
        ReapCase {.name = "inherited_ended_in_another_group",
                  .script = LEAVES_A_ZOMBIE_IN_ANOTHER_GROUP},
        ReapCase {.name = "one_click", .left_click = "echo x >> log", .clicks = 1, .log = "x\n"},
        ReapCase {.name = "burst_of_clicks",
                  .left_click = "echo x >> log",
                  .clicks = 200,
                  .log = repeated("x\n", 200)},
        ReapCase {.name = "command_running_on",
                  .left_click = "sleep 3; echo x >> log",
                  .clicks = 1,
                  .log = "x\n"},
        ReapCase {.name = "command_leaving_the_group",
                  .left_click = "echo x >> log; exec setsid sleep 1",
                  .clicks = 1,
                  .log = "x\n"},
        // The dock's way of reaping is not passed on: the command's shell gets the status of
        // its children, in the background and in the foreground.
        ReapCase {.name = "command_waiting_for_its_own",
                  .left_click = "(sleep 0.3; exit 5) & wait $!; echo $? >> log; "
                                "sh -c 'exit 7'; echo $? >> log",
                  .clicks = 1,
                  .log = "5\n7\n"}),
    [](const testing::TestParamInfo<ReapCase>& info) { return std::string(info.param.name); });

// After an inherited child and a click command have ended, twenty passes of the idle dock
// (four seconds) make no wait for a child: the trace holds the passes' sleeps and nothing else.
TEST_F(ReapTest, AnIdleDockWaitsForNoChild) {
    const std::string strace = find_in_path("strace");
    if (strace.empty())
        GTEST_SKIP() << "strace is not installed";
    TempDir home;
    write_file(config_file(home), "left_click = echo x >> log\n");
    SpawnedProgram dock(started_by_script(*server, home, LEAVES_A_CHILD_RUNNING));
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE) << dock.err;
    click(*server, window, 30, 30, 1);
    ASSERT_TRUE(dock.wait_until([&] { return read_file(home / "log") == "x\n"; }));
    ASSERT_TRUE(no_child_left(dock));

    constexpr std::size_t PASSES = 20;
    const std::string sleeps = "clock_nanosleep(";
    SpawnedProgram trace(
        {.args = {"-f", "-e", "trace=wait4,waitid,clock_nanosleep", "-p", std::to_string(dock.pid)},
         .env = {},
         .program = strace});
    const auto lines_with = [&](const std::string& call) {
        std::size_t count = 0;
        for (std::size_t at = trace.err.find(call); at != std::string::npos;
             at = trace.err.find(call, at + 1))
            ++count;
        return count;
    };
    trace.wait_until([&] { return lines_with(sleeps) > PASSES || trace.status.has_value(); });
    if (lines_with(sleeps) == 0 && trace.err.find("ptrace") != std::string::npos)
        GTEST_SKIP() << "strace cannot attach to the dock: " << trace.err;
    ASSERT_GT(lines_with(sleeps), PASSES) << trace.err;
    trace.stop();
    EXPECT_EQ(lines_with("wait4("), 0u) << trace.err;
    EXPECT_EQ(lines_with("waitid("), 0u) << trace.err;
    EXPECT_FALSE(dock.status) << dock.err;
}

// The font the dock says it draws with, once it has said so; empty if it never does.
std::string font_in_use(SpawnedProgram& dock) {
    const std::string intro = "wireGauge: using font ";
    std::string font;
    dock.wait_until([&] {
        const std::size_t at = dock.err.find(intro);
        const std::size_t end = at == std::string::npos ? at : dock.err.find('\n', at);
        if (end == std::string::npos)
            return false;
        font = dock.err.substr(at + intro.size(), end - at - intro.size());
        return true;
    });
    return font;
}

struct ParentCase {
    const char* name;
    ParentSignals parent_signals;
};

std::ostream& operator<<(std::ostream& out, const ParentCase& c) {
    return out << c.name;
}

class ParentSignalsTest
    : public SharedXServerTest<ParentSignalsTest, ::testing::TestWithParam<ParentCase>> {};

// A parent that ignores SIGCHLD or blocks every signal, and then execs the dock: the dock draws
// with the font fc-match names (not the first of its fallbacks), a click command whose shell
// waits for its own child gets the status that a plain `sh -c` gets, and SIGTERM ends the dock.
TEST_P(ParentSignalsTest, TheDockRunsAsUnderAPlainParent) {
    TempDir home;
    TempDir tools;
    write_file(config_file(home), "left_click = sleep 0.2 & wait $!; echo $? > status\n");
    const std::string font = second_test_font_path();
    ProgramRun run = dock_program(*server, home);
    run.args = {"--interface", "lo"};
    run.env["PATH"] = stand_in_fc_match(tools, "echo " + font) + ":" + std::getenv("PATH");
    run.cwd = home.path.string();
    run.parent_signals = GetParam().parent_signals;
    SpawnedProgram dock(run);
    const xcb_window_t window = wait_for_dock_window(probe.get());
    ASSERT_NE(window, XCB_NONE) << dock.err;
    EXPECT_EQ(font_in_use(dock), font) << dock.err;
    click(*server, window, 30, 30, 1);
    const std::string status = home / "status";
    EXPECT_TRUE(dock.wait_until([&] { return read_file(status) == "0\n"; }))
        << "the command's status: " << read_file(status);
    EXPECT_EQ(dock.stop(), 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(
    Parents, ParentSignalsTest,
    ::testing::Values(ParentCase {"ignoring_sigchld", ParentSignals::sigchld_ignored},
                      ParentCase {"blocking_every_signal", ParentSignals::all_blocked}),
    [](const testing::TestParamInfo<ParentCase>& info) { return std::string(info.param.name); });

} // namespace
