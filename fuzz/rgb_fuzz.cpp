// Colour texts: no input makes parse_rgb fail badly, and an accepted colour written the way the
// config file writes it parses to the same colour.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_rules.hpp"
#include "config/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!is_valid_utf8(text))
        return 0;
    const std::optional<Rgb> rgb = parse_rgb(text);
    if (!rgb)
        return 0;
    if (parse_rgb(format_rgb(*rgb)) != rgb)
        std::abort();
    return 0;
}
