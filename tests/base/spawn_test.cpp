// Starting programs: through PATH, with redirects, SIGPIPE at its default, and failures told.
#include "base/spawn.hpp"

#include <array>
#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/descriptors.hpp"
#include "support/child_process.hpp"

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

TEST(SpawnProgram, AProgramThatIsNotOnPathIsAnError) {
    const Result<pid_t> child = spawn_program({"wiregauge-no-such-program"});
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error().kind, Error::Kind::Os);
    EXPECT_EQ(child.error().os_code, ENOENT);
    EXPECT_EQ(child.error().message, "cannot start wiregauge-no-such-program");
}
