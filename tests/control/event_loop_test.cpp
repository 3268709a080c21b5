// The middle click's reload in a running dock: which keys take effect at once, and what a config
// that a later reload writes holds.
#include "control/event_loop.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "config/config_keys.hpp"
#include "config/config_reader.hpp"
#include "support/capture_stderr.hpp"
#include "support/expected_config.hpp"
#include "support/key_samples.hpp"
#include "support/print_settings.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

const Arguments NO_OPTIONS = {"wireGauge"};

// A HOME of its own; the real procfs, which names new files, and the real interfaces.
ProcessInputs inputs_for(const TempDir& home) {
    return {.home = home.path.string(), .proc_root = "/proc", .sys_root = "/sys"};
}

// The settings as start-up gives them to the loop: the file, the options, the fixed copy.
DockSettings started(const ProcessInputs& inputs, const Arguments& args) {
    Settings settings = load_config(config_path(inputs.home));
    apply_options(settings, args);
    const StartupSettings fixed = settings.startup;
    return {fixed, settings};
}

// What the running dock goes by: the fixed start-up part and the current live part.
Settings in_effect(const DockSettings& settings) {
    return {settings.fixed, settings.current.live};
}

} // namespace

// For every key of the table: a changed value takes effect at the reload exactly when the key
// is live, and a config that a later reload writes holds it either way.
TEST(ReloadConfig, EveryKeyTakesEffectExactlyWhenLiveAndIsWrittenEitherWay) {
    for (const ConfigKey& key : CONFIG_KEYS) {
        SCOPED_TRACE(sample_line(key));
        TempDir home;
        const ProcessInputs inputs = inputs_for(home);
        const std::string path = config_file(home);
        write_file(path, "");
        DockSettings settings = started(inputs, NO_OPTIONS);
        ASSERT_FALSE(holds_sample(in_effect(settings), key));

        CaptureStderr err;
        write_file(path, sample_line(key) + "\n");
        reload_config(settings, NO_OPTIONS, inputs);
        EXPECT_EQ(holds_sample(in_effect(settings), key), is_live(key))
            << (is_live(key) ? "a live key takes effect at once"
                             : "a start-up key waits for the next start");

        fs::remove(path);
        reload_config(settings, NO_OPTIONS, inputs);
        EXPECT_TRUE(holds_sample(load_config(path), key)) << read_file(path);
    }
}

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
