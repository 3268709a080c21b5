// The command line: exact whole-argument matching, no short or joined forms.
#include "control/options.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <ranges>
#include <utility>

// The extern declaration in options.hpp gives this constant external linkage; without that include
// it would be private to this file and main.cpp could not link to it.
const std::string_view HELP_TEXT =
    "wireGauge - Network monitor dockapp for the Fluxbox slit\n"
    "\n"
    "Usage: wireGauge [OPTIONS]\n"
    "\n"
    "Options:\n"
    "  --size SIZE            Window size: 64, 96 (default), or 128\n"
    "  --font PATH            Path to a TTF/OTF font file\n"
    "  --interface IFACE      Network interface to monitor\n"
    "  --theme THEME          Color theme (e.g. zenburn)\n"
    "  --background           Run in background\n"
    "  --verbose              Show extra informational messages\n"
    "  --quiet                Suppress all non-error output\n"
    "  --write-config [PATH]  Write annotated config file and exit\n"
    "  --configure            Interactive configuration wizard\n"
    "  --help                 Show this help message\n"
    "\n"
    "Behavior:\n"
    "  Displays download (DN) and upload (UP) speeds for a network interface.\n"
    "  Speeds are read from /sys/class/net/<iface>/statistics/.\n"
    "\n"
    "Interface detection order:\n"
    "  CLI --interface > config file > default route > first non-lo interface\n"
    "\n"
    "Speed format: 0, 123B, 1.2K, 4.5M, 1.1G (bytes/sec)\n"
    "\n"
    "Config: ~/.config/wireGauge/config\n";

namespace {

// run_main stops at an option that is not listed here before any setting is loaded, so a new
// option needs its row even when other code already handles it.
constexpr std::string_view OPTION_NAMES[] = {
    "--size",    "--font",  "--interface",    "--theme",     "--background",
    "--verbose", "--quiet", "--write-config", "--configure", "--help",
};

} // namespace

bool looks_like_option(std::string_view arg) {
    return arg.starts_with("--");
}

std::optional<std::string> write_config_path_argument(const Arguments& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--write-config")
            continue;
        // "--write-config out.conf" gives "out.conf", while "--write-config --quiet" gives nothing
        // and run falls back on the default path.
        if (i + 1 < args.size() && !looks_like_option(args[i + 1]))
            return args[i + 1];
        // The first occurrence decides: a later "--write-config" with a PATH is not looked at.
        return std::nullopt;
    }
    return std::nullopt;
}

bool wants_help(const Arguments& args) {
    // run_main asks this before it looks for unknown options, so "--help" works beside a mistyped
    // one.
    return has_argument(args, "--help");
}

std::optional<std::string> find_unknown_option(const Arguments& args) {
    // Starts at 1 because collect_arguments keeps the program name at index 0. Words without the
    // leading "--", such as the 96 of "--size 96", are passed over.
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!looks_like_option(args[i]))
            continue;
        // The whole argument must match, so "--size=96" is reported as unknown.
        if (std::ranges::find(OPTION_NAMES, args[i]) == std::end(OPTION_NAMES))
            return args[i];
    }
    return std::nullopt;
}
