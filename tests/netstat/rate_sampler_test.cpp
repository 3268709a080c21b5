// Counter files, the rate arithmetic, and a sampler over a fixture sys tree.
#include "netstat/rate_sampler.hpp"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "support/fixture_sysfs.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

struct FakeInterface {
    TempDir sys;
    void set(const std::string& rx, const std::string& tx) const {
        write_counters(sys.path, "usb0", rx, tx);
    }
    void unplug() const { fs::remove_all(interface_dir(sys.path, "usb0")); }
};

// A clock under which 1000 bytes arrive each second and each reading moves it one second on:
// what the counters show then tells which readings were taken before them.
struct TrafficClock {
    static inline std::string rx_path;
    static inline std::int64_t seconds = 0;

    static timespec read() {
        ++seconds;
        write_file(rx_path, std::to_string(seconds * 1000) + "\n");
        return timespec {.tv_sec = seconds, .tv_nsec = 0};
    }
};

} // namespace

TEST(ReadCounter, FollowsTheUnsignedNumberRule) {
    TempDir dir;
    const struct {
        std::string content;
        std::optional<std::uint64_t> value;
    } cases[] = {
        {"  42\n", 42},
        {"+42\n", 42},
        {"\xC2\xA0"
         "7\r\n",
         7},
        {"18446744073709551615\n", 18446744073709551615u},
        {"184467440737095516150\n", std::nullopt},
        {"18446744073709551616\n", std::nullopt},
        {"-1\n", std::nullopt},
        {"4 2\n", std::nullopt},
        {"0x10\n", std::nullopt},
        {"+\n", std::nullopt},
        {"", std::nullopt},
        {"4\xff"
         "2\n",
         std::nullopt},
        // sysfs gives at most a page of 4096 bytes: exactly that is a counter, a byte more is not.
        {"42" + std::string(4094, ' '), 42},
        {"42" + std::string(4095, ' '), std::nullopt},
    };
    for (const auto& c : cases) {
        write_file(dir / "counter", c.content);
        EXPECT_EQ(read_counter(dir / "counter"), c.value) << testing::PrintToString(c.content);
    }
    EXPECT_EQ(read_counter(dir / "missing"), std::nullopt);
}

TEST(NextRate, DividesTheIncreaseByTheMeasuredTime) {
    const std::optional<std::uint64_t> none;
    const struct {
        std::optional<std::uint64_t> previous, current;
        double elapsed, previous_rate, rate;
    } cases[] = {
        {1000, 3048, 2.0, 9.0, 1024.0},
        {1000, 1000, 2.0, 9.0, 0.0},
        {5000, 100, 2.0, 9.0, 0.0}, // went down: reset or wrapped
        {0, 18446744073709551615u, 0.5, 0.0, 36893488147419103230.0},
        {1000, 3048, 0.0, 9.0, 9.0}, // no time passed: the speed stays
        {1000, 3048, -1.0, 9.0, 9.0},
        {1000, none, 2.0, 9.0, 0.0}, // counter gone: shows 0
        {1000, none, 0.0, 9.0, 0.0},
        {none, 1000000000000, 2.0, 0.0, 0.0}, // back again: only a new baseline
    };
    for (const auto& c : cases)
        EXPECT_EQ(next_rate(c.previous, c.current, c.elapsed, c.previous_rate), c.rate)
            << testing::PrintToString(c.previous) << " -> " << testing::PrintToString(c.current);
}

TEST(RateSampler, StartsAtZeroAndMeasuresRealTime) {
    FakeInterface usb;
    usb.set("1000\n", "500\n");
    RateSampler sampler = RateSampler::create("usb0", usb.sys.path.string());
    EXPECT_EQ(sampler.interface, "usb0");
    EXPECT_EQ(sampler.prev_rx, 1000u);
    EXPECT_EQ(sampler.prev_tx, 500u);
    EXPECT_EQ(sampler.rx_rate, 0.0);
    EXPECT_EQ(sampler.tx_rate, 0.0);

    usb.set("3048\n", "500\n");
    timespec before {}, after {};
    ::clock_gettime(CLOCK_MONOTONIC, &before);
    const timespec created = sampler.last_time;
    sampler.update();
    ::clock_gettime(CLOCK_MONOTONIC, &after);
    // 2048 bytes over at most the time since creation, so at least that many bytes per second.
    const double longest = static_cast<double>(after.tv_sec - created.tv_sec) +
                           static_cast<double>(after.tv_nsec - created.tv_nsec) / 1e9;
    EXPECT_GE(sampler.rx_rate, 2048.0 / longest);
    EXPECT_EQ(sampler.tx_rate, 0.0);
    EXPECT_EQ(sampler.prev_rx, 3048u);
    EXPECT_GE(sampler.last_time.tv_sec * 1000000000L + sampler.last_time.tv_nsec,
              before.tv_sec * 1000000000L + before.tv_nsec);
}

TEST(RateSampler, TheSampleTimeIsReadAfterTheCounters) {
    FakeInterface usb;
    usb.set("0\n", "0\n");
    TrafficClock::rx_path = counter_file(usb.sys.path, "usb0", "rx_bytes");
    TrafficClock::seconds = 0;
    RateSampler sampler = RateSampler::create("usb0", usb.sys.path.string(), TrafficClock::read);
    // Counters 0, then the clock at 1 s.
    EXPECT_EQ(sampler.last_time.tv_sec, 1);
    EXPECT_EQ(sampler.prev_rx, 0u);

    // Counters 1000, now 2 s: 1000 bytes in 1 s. The sample time is a fresh reading, 3 s, so
    // that reading the counters next time counts towards the next interval.
    sampler.update();
    EXPECT_EQ(sampler.rx_rate, 1000.0);
    EXPECT_EQ(sampler.last_time.tv_sec, 3);

    // Counters 3000, now 4 s: the bytes since the last counters over the time since the last
    // sample time.
    sampler.update();
    EXPECT_EQ(sampler.rx_rate, 2000.0);
    EXPECT_EQ(sampler.last_time.tv_sec, 5);
    EXPECT_EQ(sampler.tx_rate, 0.0);
}

TEST(RateSampler, AReplugNeverShowsTheWholeCounterAsSpeed) {
    FakeInterface usb;
    usb.set("1000\n", "1000\n");
    RateSampler sampler = RateSampler::create("usb0", usb.sys.path.string());
    usb.set("2000\n", "3000\n");
    sampler.update();
    EXPECT_GT(sampler.rx_rate, 0.0);

    usb.unplug();
    sampler.update();
    EXPECT_EQ(sampler.rx_rate, 0.0);
    EXPECT_EQ(sampler.tx_rate, 0.0);
    EXPECT_EQ(sampler.prev_rx, std::nullopt);

    // The device comes back with counters that hold its whole history.
    usb.set("900000000000\n", "800000000000\n");
    sampler.update();
    EXPECT_EQ(sampler.rx_rate, 0.0);
    EXPECT_EQ(sampler.tx_rate, 0.0);

    usb.set("900000000100\n", "800000000000\n");
    sampler.update();
    EXPECT_GT(sampler.rx_rate, 0.0);
    EXPECT_EQ(sampler.tx_rate, 0.0);
}

TEST(RateSampler, OneUnreadableDirectionLeavesTheOtherMeasured) {
    FakeInterface usb;
    usb.set("1000\n", "garbage\n");
    RateSampler sampler = RateSampler::create("usb0", usb.sys.path.string());
    usb.set("2000\n", "5000\n");
    sampler.update();
    EXPECT_GT(sampler.rx_rate, 0.0);
    EXPECT_EQ(sampler.tx_rate, 0.0) << "no baseline yet for tx";
    EXPECT_EQ(sampler.prev_tx, 5000u);
}
