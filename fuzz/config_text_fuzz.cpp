// Any config text parses without failing, and what the writer makes of the result reads back
// the same (a known theme may re-resolve a colour written in its default form).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_rules.hpp"
#include "config/config_reader.hpp"
#include "config/config_writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!is_valid_utf8(text))
        return 0;
    const Settings settings = parse_config(text);
    if (settings.startup.interval == 0 || !is_valid_size(settings.startup.size))
        std::abort();
    if (settings.live.theme && find_theme(*settings.live.theme))
        return 0;
    if (parse_config(config_text(settings, std::nullopt)) != settings)
        std::abort();
    return 0;
}
