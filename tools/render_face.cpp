// Renders one dock face into a PNG file, so the face can be looked at without an X server.
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/process_inputs.hpp"
#include "base/result.hpp"
#include "base/text_rules.hpp"
#include "config/settings.hpp"
#include "netstat/rate_sampler.hpp"
#include "render/face.hpp"
#include "render/font.hpp"
#include "render/framebuffer.hpp"

#include "png_writer.hpp"

namespace {

// Arguments become a Request, which holds everything the later steps need: the settings, the rates
// to show, the output name and the scale. main then loads the font, draws into a square
// framebuffer and hands that to the PNG writer, stopping at the first step that fails. Exit status
// 2 means the arguments were not understood, 1 that the font or the writing failed.
constexpr const char* USAGE =
    "usage: render_face OUTPUT.png [--size 64|96|128] [--theme NAME] [--interface NAME]\n"
    "                   [--rx BYTES_PER_SEC] [--tx BYTES_PER_SEC] [--scale N] [--font PATH]\n"
    "Draws the face as the dock would and writes it as an RGB PNG, each pixel scaled up\n"
    "to N x N (default 1) so single pixels can be seen.\n";

// An empty output means no file name has been given yet. The sampler takes no measurements here:
// it only carries the interface name and the rates from the arguments to draw_face.
struct Request {
    std::string output;
    std::uint32_t size = DEFAULT_SIZE;
    std::uint32_t scale = 1;
    Settings settings;
    RateSampler sampler;
};

// std::stod stops at the first character it cannot use and throws when there is no number or it is
// out of range. Comparing used with the length refuses trailing text: "1.5e6" gives 1500000, but
// "12k" uses 2 of 3 characters and is refused.
std::optional<double> parse_rate(const std::string& text) {
    try {
        std::size_t used = 0;
        const double rate = std::stod(text, &used);
        if (used == text.size())
            return rate;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<Request> parse_request(int argc, char** argv) {
    Request request;
    request.sampler.interface = "eth0";
    request.settings.live.quiet = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // rfind with position 0 matches only at the very start, so a name such as "a--b.png" still
        // counts as the output.
        if (arg.rfind("--", 0) != 0) {
            if (!request.output.empty())
                return std::nullopt;
            request.output = arg;
            continue;
        }
        if (i + 1 >= argc)
            return std::nullopt;
        // Each option takes the next argument as its value, even one that starts with "--". When
        // an option is repeated, the last value stands.
        const std::string value = argv[++i];
        if (arg == "--size") {
            const std::optional<std::uint64_t> size = parse_unsigned(value);
            if (!size || !is_valid_size(*size))
                return std::nullopt;
            request.size = static_cast<std::uint32_t>(*size);
        } else if (arg == "--scale") {
            const std::optional<std::uint64_t> scale = parse_unsigned(value);
            // The PNG writer divides by the scale, so 0 must not get through. At size 128, scale
            // 32 gives 4096 x 4096 pixels.
            if (!scale || *scale < 1 || *scale > 32)
                return std::nullopt;
            request.scale = static_cast<std::uint32_t>(*scale);
        } else if (arg == "--theme") {
            // As the dock's own --theme: the theme's colours when it has a row.
            request.settings.live.theme = value;
            apply_theme_colors(request.settings.live);
        } else if (arg == "--interface") {
            request.sampler.interface = value;
        } else if (arg == "--font") {
            request.settings.startup.font = value;
        } else if (arg == "--rx" || arg == "--tx") {
            const std::optional<double> rate = parse_rate(value);
            if (!rate)
                return std::nullopt;
            (arg == "--rx" ? request.sampler.rx_rate : request.sampler.tx_rate) = *rate;
        } else {
            return std::nullopt;
        }
    }
    if (request.output.empty())
        return std::nullopt;
    return request;
}

// The dock's own font search: fc-match on this tool's PATH, then the fixed list.
ProcessInputs font_search() {
    // getenv returns null when PATH is unset, and a std::string must not be built from null.
    const char* path = std::getenv("PATH");
    return {.search_path = path != nullptr ? std::optional<std::string>(path) : std::nullopt,
            .fallback_fonts = {FALLBACK_FONT_PATHS.begin(), FALLBACK_FONT_PATHS.end()}};
}

} // namespace

int main(int argc, char** argv) {
    // A reader that goes away from a FIFO or pipe makes the write fail with EPIPE, which is
    // then reported, rather than a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const std::optional<Request> request = parse_request(argc, argv);
    if (!request) {
        std::cerr << USAGE;
        return 2;
    }
    const Result<FontFace> font =
        load_font(request->settings.startup.font, request->settings.live.quiet, font_search());
    if (!font) {
        std::cerr << "render_face: " << error_text(font.error()) << "\n";
        return 1;
    }
    // Drawn at the face's own size; the scale is applied only while the PNG is encoded, so it
    // cannot change the drawing.
    Framebuffer framebuffer = Framebuffer::create(request->size, request->size, true);
    draw_face(framebuffer, font.value(), request->settings.live, request->sampler);
    if (Result<void> written = write_png_file(request->output, framebuffer, request->scale);
        !written) {
        std::cerr << "render_face: cannot write " << quoted(request->output) << ": "
                  << error_text(written.error()) << "\n";
        return 1;
    }
    return 0;
}
