// Argument lists (the input split at NUL bytes): the option rules never fail, the settings
// they make stay within their rules, and the config file written from them keeps its 39 lines
// whatever the values hold.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/text_rules.hpp"
#include "config/apply_options.hpp"
#include "config/config_writer.hpp"
#include "control/options.hpp"

namespace {

Arguments split_at_nul(std::string_view input) {
    Arguments args = {"wireGauge"};
    for (;;) {
        const std::size_t end = input.find('\0');
        args.emplace_back(input.substr(0, end));
        if (end == input.npos)
            return args;
        input.remove_prefix(end + 1);
    }
}

bool is_text(const std::optional<std::string>& value) {
    return !value || is_valid_utf8(*value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Arguments args = split_at_nul({reinterpret_cast<const char*>(data), size});
    (void)wants_help(args);
    (void)find_unknown_option(args);
    (void)write_config_path_argument(args);

    Settings settings;
    apply_options(settings, args);
    if (settings.startup.interval == 0 || !is_valid_size(settings.startup.size))
        std::abort();
    if (!is_text(settings.startup.interface) || !is_text(settings.startup.font) ||
        !is_text(settings.live.theme))
        std::abort();
    const std::string text = config_text(settings, std::nullopt);
    if (std::count(text.begin(), text.end(), '\n') != 39)
        std::abort();
    return 0;
}
