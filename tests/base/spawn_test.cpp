// Starting programs: the search path, redirects, the signals as a shell gives them, failures told.
#include "base/spawn.hpp"

#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/descriptors.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"

TEST(SpawnProgram, RedirectsTheChildsDescriptorsAndGivesSigpipeBack) {
    std::signal(SIGPIPE, SIG_IGN);
    Pipe stdout_pipe = open_pipe();
    const std::array<Redirect, 1> redirects = {{{stdout_pipe.write.get(), STDOUT_FILENO}}};
    // The shell prints its own mask of ignored signals and an argument with a blank intact.
    const Result<pid_t> child = spawn_program(
        {"sh", "-c", "grep '^SigIgn:' /proc/$$/status; echo \"$0\"", "a b"}, redirects);
    stdout_pipe.write.reset();
    ASSERT_TRUE(child);
    const Result<std::string> read = read_to_end(stdout_pipe.read.get());
    ASSERT_TRUE(read);
    const std::string& output = read.value();
    EXPECT_EQ(wait_for_exit(child.value()), 0);
    ASSERT_TRUE(output.starts_with("SigIgn:")) << output;
    const std::uint64_t ignored =
        std::stoull(output.substr(output.find_first_not_of(" \t", 7)), nullptr, 16);
    EXPECT_EQ(ignored & (std::uint64_t {1} << (SIGPIPE - 1)), 0u) << output;
    EXPECT_TRUE(output.ends_with("\na b\n")) << output;
}

// What we block for ourselves stays ours. The program is grep, not a shell: dash's mask, read
// while it runs a command, is empty even where dash was started with signals blocked.
TEST(SpawnProgram, TheChildStartsWithNoSignalBlocked) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGCHLD);
    sigaddset(&blocked, SIGTERM);
    sigset_t old_mask;
    ASSERT_EQ(::sigprocmask(SIG_BLOCK, &blocked, &old_mask), 0);
    Pipe stdout_pipe = open_pipe();
    const std::array<Redirect, 1> redirects = {{{stdout_pipe.write.get(), STDOUT_FILENO}}};
    const Result<pid_t> child = spawn_program({"grep", "^SigBlk:", "/proc/self/status"}, redirects);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    stdout_pipe.write.reset();
    ASSERT_TRUE(child);
    const Result<std::string> read = read_to_end(stdout_pipe.read.get());
    EXPECT_EQ(wait_for_exit(child.value()), 0);
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), "SigBlk:\t0000000000000000\n");
}

TEST(SpawnProgram, AProgramThatIsNotOnPathIsAnError) {
    const Result<pid_t> child = spawn_program({"wiregauge-no-such-program"});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().kind, Error::Kind::Os);
    EXPECT_EQ(child.error().os_code, ENOENT);
    EXPECT_EQ(child.error().message, "cannot start wiregauge-no-such-program");
}

// The first folder whose file of that name may be executed wins, as its folder's entry and the
// name; a file we may not execute, a folder of that name or a missing folder is passed over, and
// a link to a program counts as the program.
TEST(FindInSearchPath, TakesTheFirstExecutableFile) {
    TempDir dir;
    const auto program = [&](const std::string& folder, mode_t mode) {
        write_file(dir / (folder + "/tool"), "#!/bin/sh\n");
        ASSERT_EQ(::chmod((dir / (folder + "/tool")).c_str(), mode), 0);
    };
    program("plain", 0644);
    program("first", 0755);
    program("second", 0755);
    std::filesystem::create_directories(dir / "folder/tool");
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::create_symlink(dir / "second/tool", dir / "empty/linked");
    struct Case {
        std::string search_path;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {dir / "first", dir / "first/tool"},
        {dir / "missing:" + dir / "plain:" + dir / "folder:" + dir / "second:" + dir / "first",
         dir / "second/tool"},
        {dir / "empty:" + dir / "plain", std::nullopt},
        {dir / "first/:", dir / "first//tool"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_in_search_path("tool", c.search_path), c.found) << c.search_path;
    EXPECT_EQ(find_in_search_path("linked", dir / "empty"), dir / "empty/linked");
}
