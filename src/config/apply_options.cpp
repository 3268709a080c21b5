// The options over the settings: exact whole-argument matching, no short or joined forms.
#include "config/apply_options.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "base/text_rules.hpp"

bool has_argument(const Arguments& args, std::string_view exact) {
    return std::find(args.begin(), args.end(), exact) != args.end();
}

void apply_options(Settings& settings, const Arguments& args) {
    StartupSettings& startup = settings.startup;
    LiveSettings& live = settings.live;
    startup.background = startup.background || has_argument(args, "--background");
    startup.verbose = startup.verbose || has_argument(args, "--verbose");
    live.quiet = live.quiet || has_argument(args, "--quiet");

    // A value is not skipped: in "--font --size 128" the text "--size" is the font and also
    // the next option.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        if (option == "--size") {
            if (const auto size = parse_unsigned(value); size && is_valid_size(*size))
                startup.size = *size;
        } else if (option == "--font") {
            startup.font = utf8_lossy(value);
        } else if (option == "--interface") {
            startup.interface = utf8_lossy(value);
        } else if (option == "--theme") {
            live.theme = utf8_lossy(value);
            apply_theme_colors(live);
        }
    }
}
