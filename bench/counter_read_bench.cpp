// One sample's counter reading, with the status-querying reader beside the short one that the
// sampler uses: the two readers in one run, on this machine's own loopback counters.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>
#include <string>

#include "base/file_reading.hpp"
#include "netstat/interface.hpp"
#include "netstat/rate_sampler.hpp"

namespace {

constexpr std::size_t MAX_COUNTER_FILE_BYTES = 4096;

template <std::optional<std::string> (*READ)(const std::string&, std::size_t)>
void read_both_counters(benchmark::State& state) {
    const std::string rx = counter_path("/sys", "lo", "rx_bytes");
    const std::string tx = counter_path("/sys", "lo", "tx_bytes");
    if (!READ(rx, MAX_COUNTER_FILE_BYTES)) {
        state.SkipWithError(("cannot read " + rx).c_str());
        return;
    }
    for (auto _ : state) {
        const std::optional<std::string> rx_text = READ(rx, MAX_COUNTER_FILE_BYTES);
        const std::optional<std::string> tx_text = READ(tx, MAX_COUNTER_FILE_BYTES);
        benchmark::DoNotOptimize(rx_text ? parse_counter(*rx_text) : std::nullopt);
        benchmark::DoNotOptimize(tx_text ? parse_counter(*tx_text) : std::nullopt);
    }
}

} // namespace

// Open, status query, read, read to the end, close: five calls a file.
BENCHMARK(read_both_counters<read_text_file>)
    ->Name("counters/with_status_query")
    ->Unit(benchmark::kMicrosecond);
// Open, read, close: three calls a file, what the sampler does.
BENCHMARK(read_both_counters<read_short_text_file>)
    ->Name("counters/open_read_close")
    ->Unit(benchmark::kMicrosecond);
