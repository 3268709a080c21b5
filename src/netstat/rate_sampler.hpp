// Download and upload speeds from the kernel's byte counters.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The clock that speeds are measured by; the event loop times its samples by the same clock.
timespec monotonic_now();

// The contents of a counter file: a decimal number by the unsigned-number rule, blanks around
// it allowed.
std::optional<std::uint64_t> parse_counter(std::string_view text);

// One counter file, read anew; absent when it is missing or does not parse.
std::optional<std::uint64_t> read_counter(const std::string& path);

struct Counters {
    std::optional<std::uint64_t> rx; // absent when the file is missing or unparsable
    std::optional<std::uint64_t> tx;
};

// rx_bytes then tx_bytes of the interface, read anew on every call.
Counters read_counters(const std::string& interface, const std::string& sys_root);

// The speed of one direction after a reading taken elapsed_seconds after the previous one. A
// missing reading shows 0, and so does the first reading after one: without a valid baseline
// a counter that comes back would count all its past traffic as this interval's. No elapsed
// time keeps the previous speed.
double next_rate(std::optional<std::uint64_t> previous, std::optional<std::uint64_t> current,
                 double elapsed_seconds, double previous_rate);

struct RateSampler {
    std::string interface;
    std::string sys_root;
    timespec (*clock)() = monotonic_now; // what the readings are timed by
    timespec last_time {};
    // The previous reading; absent after a reading that could not be taken, so that a counter
    // coming back (a re-plugged device) starts a new baseline instead of counting as traffic.
    std::optional<std::uint64_t> prev_rx;
    std::optional<std::uint64_t> prev_tx;
    double rx_rate = 0.0; // bytes per second
    double tx_rate = 0.0;

    // Takes the first reading; both rates start at 0.
    static RateSampler create(const std::string& interface, const std::string& sys_root,
                              timespec (*clock)() = monotonic_now);
    // Takes a new reading and sets the rates from the counter increase over the measured time.
    void update();
};
