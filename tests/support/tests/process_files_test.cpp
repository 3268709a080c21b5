// Reading a process's /proc files while the process comes and goes.
#include "support/process_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/descriptors.hpp"
#include "support/child_process.hpp"
#include "support/spawned_program.hpp"

namespace {

TEST(ProcessFiles, AProcessThatEndsIsAnAnswerNotAnError) {
    ChildSetup setup;
    setup.argv = {"sleep", "600"};
    setup.env = {{"WIREGAUGE_PROCESS_FILES_TEST", "here"}};
    const pid_t pid = start_child(setup);
    const std::string environ = "/proc/" + std::to_string(pid) + "/environ";
    // Wait for the exec: until then the child carries the test's own environment.
    ASSERT_TRUE(eventually([&] {
        return read_process_file(environ).value_or("").find("WIREGAUGE_PROCESS_FILES_TEST=here") !=
               std::string::npos;
    }));

    // Opened while it runs, read once it has ended and been reaped: the kernel answers ESRCH,
    // which a stream turned into an exception.
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    const UniqueFd opened(::open(status.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(opened);
    stop_process_group(pid);
    EXPECT_EQ(read_opened_process_file(opened.get()), std::nullopt);
    EXPECT_EQ(read_process_file(status), std::nullopt);
}

} // namespace
