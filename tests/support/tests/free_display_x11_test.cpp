// Displays held by X servers whose /tmp is their own, as a container, a chroot or a service
// with PrivateTmp runs one: only the abstract name of the socket reaches our side, and the
// tests' servers must step over those displays all the same.
#include "support/free_display.hpp"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "support/child_process.hpp"
#include "support/crafted_setup.hpp"
#include "support/fake_x_server.hpp"
#include "support/run_program.hpp"
#include "support/spawned_program.hpp"
#include "support/x_probe.hpp"
#include "support/x_server.hpp"

namespace {

// Each an Xvfb in a mount namespace of its own with a tmpfs on /tmp; its screen is smaller
// than any the tests ask for, so a test that reaches one of them sees it by the size.
constexpr const char* HOLDER_SCREEN = "32x32x24";
const std::string PRIVATE_TMP = "mount -t tmpfs tmpfs /tmp";

struct ServersBehindTheirOwnTmp {
    std::vector<pid_t> servers;

    ServersBehindTheirOwnTmp(int first, int count) {
        for (int number = first; number < first + count; ++number) {
            Pipe ready = open_pipe();
            ChildSetup setup;
            setup.argv = {"unshare",
                          "-m",
                          "sh",
                          "-c",
                          PRIVATE_TMP +
                              " && exec Xvfb \"$0\" -displayfd 3 -nolisten tcp "
                              "-screen 0 " +
                              HOLDER_SCREEN,
                          ":" + std::to_string(number)};
            setup.passed_fd = ready.write.get();
            servers.push_back(start_child(setup));
            ChildPipes pipes;
            pipes.out = std::move(ready.read);
            ready.write.reset();
            std::string said, unused;
            const auto deadline = std::chrono::steady_clock::now() + DEFAULT_WAIT;
            while (said.find('\n') == std::string::npos && pipes.output_open() &&
                   std::chrono::steady_clock::now() < deadline)
                exchange_with_child(pipes, said, unused, DEFAULT_WAIT);
            if (said != std::to_string(number) + "\n")
                throw std::runtime_error("no server behind its own /tmp came up on :" +
                                         std::to_string(number));
        }
    }
    ~ServersBehindTheirOwnTmp() {
        for (const pid_t server : servers)
            stop_process_group(server);
    }
    ServersBehindTheirOwnTmp(const ServersBehindTheirOwnTmp&) = delete;
    ServersBehindTheirOwnTmp& operator=(const ServersBehindTheirOwnTmp&) = delete;
};

std::optional<std::string> private_tmp_refused() {
    ProgramRun probe;
    probe.program = "unshare";
    probe.args = {"-m", "sh", "-c", PRIVATE_TMP};
    const ProgramResult result = run_program(probe);
    if (result.status == 0)
        return std::nullopt;
    return result.err;
}

TEST(FreeDisplay, DisplaysHeldBehindAnotherTmpAreSteppedOver) {
    if (const std::optional<std::string> why = private_tmp_refused())
        GTEST_SKIP() << "no mount namespace with a /tmp of its own here: " << *why;
    constexpr int HELD = 3;
    const int first = free_display(61000);
    const ServersBehindTheirOwnTmp others(first, HELD);

    for (int number = first; number < first + HELD; ++number) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)));
        EXPECT_FALSE(display_is_free(number));
    }
    EXPECT_EQ(free_display(first), free_display(first + HELD));

    // A start on a held display ends with the server's own words, and says so.
    const auto deadline = std::chrono::steady_clock::now() + DEFAULT_WAIT;
    EXPECT_EQ(start_xvfb_on(first, {"-screen", "0", "64x64x24"}, deadline), std::nullopt);

    // The tests' own servers come up beyond them, and a client reaches ours, not theirs.
    const XServer server("64x64x24", false, {}, first);
    EXPECT_GE(server.number, first + HELD);
    const XConnection probe = connect_or_throw(server.display());
    const std::optional<Geometry> root = get_geometry(probe.get(), root_window(probe.get()));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->width, 64);

    const FakeXServer stand_in(setup_bytes(CraftedSetup {}), first);
    EXPECT_GE(stand_in.number, first + HELD);
}

} // namespace
