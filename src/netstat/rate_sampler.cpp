// Turning the kernel's cumulative byte counters into speeds.
#include "netstat/rate_sampler.hpp"

#include "base/file_reading.hpp"
#include "base/text_rules.hpp"
#include "netstat/interface.hpp"

namespace {

// sysfs gives at most one page per attribute; anything longer is no counter.
constexpr std::size_t MAX_COUNTER_FILE_BYTES = 4096;

double seconds_between(const timespec& from, const timespec& to) {
    const double seconds = static_cast<double>(to.tv_sec - from.tv_sec) +
                           static_cast<double>(to.tv_nsec - from.tv_nsec) / 1000000000.0;
    return seconds > 0.0 ? seconds : 0.0;
}

} // namespace

timespec monotonic_now() {
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

std::optional<std::uint64_t> parse_counter(std::string_view text) {
    if (!is_valid_utf8(text))
        return std::nullopt;
    return parse_unsigned(trim(text));
}

std::optional<std::uint64_t> read_counter(const std::string& path) {
    const std::optional<std::string> text = read_short_text_file(path, MAX_COUNTER_FILE_BYTES);
    return text ? parse_counter(*text) : std::nullopt;
}

Counters read_counters(const std::string& interface, const std::string& sys_root) {
    Counters counters;
    counters.rx = read_counter(counter_path(sys_root, interface, "rx_bytes"));
    counters.tx = read_counter(counter_path(sys_root, interface, "tx_bytes"));
    return counters;
}

double next_rate(std::optional<std::uint64_t> previous, std::optional<std::uint64_t> current,
                 double elapsed_seconds, double previous_rate) {
    if (!current)
        return 0.0;
    if (elapsed_seconds <= 0.0)
        return previous_rate;
    if (!previous)
        return 0.0;
    // A counter that went down (reset or wrapped) counts as no traffic, never as a huge number.
    const std::uint64_t delta = *current > *previous ? *current - *previous : 0;
    return static_cast<double>(delta) / elapsed_seconds;
}

RateSampler RateSampler::create(const std::string& interface, const std::string& sys_root,
                                timespec (*clock)()) {
    RateSampler sampler;
    sampler.clock = clock;
    const Counters first = read_counters(interface, sys_root);
    sampler.last_time = clock();
    sampler.interface = interface;
    sampler.sys_root = sys_root;
    sampler.prev_rx = first.rx;
    sampler.prev_tx = first.tx;
    return sampler;
}

void RateSampler::update() {
    const Counters now = read_counters(interface, sys_root);
    const double elapsed = seconds_between(last_time, clock());
    rx_rate = next_rate(prev_rx, now.rx, elapsed, rx_rate);
    tx_rate = next_rate(prev_tx, now.tx, elapsed, tx_rate);
    prev_rx = now.rx;
    prev_tx = now.tx;
    // A fresh clock reading, so that the time spent reading the files counts towards the next
    // interval rather than this one.
    last_time = clock();
}
