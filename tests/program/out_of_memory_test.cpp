// Memory running out, as under a small `ulimit -v`: the run ends like any other failure.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.hpp"
#include "support/run_program.hpp"

namespace {

// 150,000 one-letter arguments fit in the kernel's 2 MiB for the argument list (each costs its
// two bytes and an 8-byte pointer), and the program's own copy of them (a 32-byte string
// each) is one allocation of 4.8 MB: far more than anything else it allocates.
constexpr std::size_t ARGUMENT_COUNT = 150000;
constexpr std::uint64_t COPY_BYTES = ARGUMENT_COUNT * 32;
constexpr std::uint64_t STEP = 256 * 1024;
constexpr std::uint64_t MOST = std::uint64_t {1} << 30;

// --help with the long argument list, its address space limited to the given bytes (none for 0).
ProgramResult help_within(std::uint64_t limit) {
    ProgramRun run;
    std::vector<std::string> args = {"--help"};
    args.resize(ARGUMENT_COUNT, "x");
    if (limit == 0) {
        run.args = std::move(args);
        return run_program(run);
    }
    run.program = find_in_path("prlimit");
    if (run.program.empty())
        throw std::runtime_error("prlimit not found (util-linux)");
    run.args = {"--as=" + std::to_string(limit), WIREGAUGE_BINARY};
    run.args.insert(run.args.end(), args.begin(), args.end());
    return run_program(run);
}

// The smallest limit is found by halving, so the test does not depend on how much the
// program's libraries take; half the copy below it, everything before the copy still fits
// and the copy cannot.
TEST(OutOfMemory, EndsWithStatusOneAndOneErrorLine) {
    const ProgramResult unlimited = help_within(0);
    ASSERT_EQ(unlimited.status, 0) << unlimited.err;
    if (help_within(MOST).status != 0)
        GTEST_SKIP() << "the program needs more than 1 GiB of address space to start (a "
                        "sanitizer build reserves terabytes)";
    std::uint64_t fails = 0;
    std::uint64_t works = MOST;
    while (works - fails > STEP) {
        const std::uint64_t middle = (fails + works) / 2 / STEP * STEP;
        (help_within(middle).status == 0 ? works : fails) = middle;
    }
    const ProgramResult result = help_within(works - COPY_BYTES / 2);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: Cannot allocate memory (os error 12, ENOMEM)\n");
}

} // namespace
