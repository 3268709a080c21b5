// Route tables: any bytes are handled, and an interface found is one whitespace-free field of
// the table.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_rules.hpp"
#include "netstat/interface.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view table(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> name = default_route_interface(table);
    if (!name)
        return 0;
    if (name->empty() || split_white_space(*name).size() != 1 || table.find(*name) == table.npos)
        std::abort();
    return 0;
}
