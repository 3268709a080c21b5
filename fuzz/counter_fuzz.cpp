// Counter file contents: any bytes are handled, and an accepted value reads back the same from
// the file the kernel would write for it.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "netstat/rate_sampler.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::uint64_t> value = parse_counter(text);
    if (value && parse_counter(std::to_string(*value) + "\n") != value)
        std::abort();
    return 0;
}
