// What start-up pays to find its cookie in a long authority file: the entries of other
// displays before the one that fits are read and passed over one by one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "base/error.hpp"
#include "x11dock/x_authority.hpp"

namespace {

void append_u16(std::string& out, std::size_t value) {
    out += static_cast<char>(value >> 8 & 0xff);
    out += static_cast<char>(value & 0xff);
}

std::string mit_entry(const std::string& host, unsigned display) {
    std::string entry;
    append_u16(entry, FAMILY_LOCAL);
    for (const std::string& field :
         {host, std::to_string(display), std::string(MIT_MAGIC_COOKIE), std::string(16, '\x5a')}) {
        append_u16(entry, field.size());
        entry += field;
    }
    return entry;
}

// The entries of other displays on the same host (as a long-lived session's file collects
// them), then the one for display 0.
void find_cookie_after_entries(benchmark::State& state) {
    char path[] = "/tmp/wiregauge-bench-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("cannot create a file in /tmp");
        return;
    }
    std::string bytes;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        bytes += mit_entry("workstation", 1 + static_cast<unsigned>(i % 1000));
    bytes += mit_entry("workstation", 0);
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    const std::vector<AuthorityAddress> addresses = {{FAMILY_LOCAL, "workstation"}};
    for (auto _ : state) {
        Result<std::string> cookie = find_cookie(path, addresses, 0);
        if (!written || !cookie) {
            state.SkipWithError(written ? cookie.error().message.c_str() : "cannot write the file");
            break;
        }
        benchmark::DoNotOptimize(cookie.value());
    }
    ::unlink(path);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

} // namespace

BENCHMARK(find_cookie_after_entries)->Arg(200000)->Unit(benchmark::kMillisecond);
