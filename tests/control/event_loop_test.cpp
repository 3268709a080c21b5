// The middle click's reload: what a config that a later reload writes holds. The walk over
// every key on a running dock is in reload_walk_x11_test.cpp.
#include "control/event_loop.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "config/config_reader.hpp"
#include "support/capture_stderr.hpp"
#include "support/expected_config.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// A HOME of its own; the real procfs, which names new files, and the real interfaces.
ProcessInputs inputs_for(const TempDir& home) {
    return {.home = home.path.string(), .proc_root = "/proc", .sys_root = "/sys"};
}

// The settings as start-up gives them to the loop: the file, then the options.
DockSettings started(const ProcessInputs& inputs, const Arguments& args) {
    Settings settings = load_config(config_path(inputs.home));
    apply_options(settings, args);
    return {settings.startup, settings.live, LastLoadedStartup(settings.startup)};
}

} // namespace

TEST(ReloadConfig, AConfigWrittenByALaterReloadHoldsTheLastLoadAndTheOptions) {
    TempDir home;
    const ProcessInputs inputs = inputs_for(home);
    const std::string path = config_file(home);
    const Arguments args = {"wireGauge", "--size", "64"};
    write_file(path, "interval = 7\n");
    DockSettings settings = started(inputs, args);

    CaptureStderr err;
    write_file(path, "interval = 9\nverbose = true\n");
    reload_config(settings, args, inputs);
    EXPECT_EQ(settings.fixed.interval, 7u) << "the sampling keeps its start-up interval";
    fs::remove(path);
    reload_config(settings, args, inputs);
    EXPECT_EQ(read_file(path), expected_config({{"interface", detected_interface_line()},
                                                {"interval", "interval = 9"},
                                                {"size", "size = 64"},
                                                {"verbose", "verbose = true"}}));
    EXPECT_EQ(err.text(), "wireGauge: config reloaded\nwireGauge: wrote default config to " + path +
                              "\nwireGauge: config reloaded\n");
}
