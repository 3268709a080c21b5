// Time of one redraw of the dock face at each size (the dock redraws at most 5 times a second).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/process_inputs.hpp"
#include "render/face.hpp"
#include "render/font.hpp"

namespace {

void draw_face_at_size(benchmark::State& state) {
    const auto size = static_cast<std::uint32_t>(state.range(0));
    // The dock's own font search: fc-match on this program's PATH, then the fixed list.
    const char* path = std::getenv("PATH");
    Result<FontFace> font =
        load_font(std::nullopt, true,
                  {.search_path = path != nullptr ? std::optional<std::string>(path) : std::nullopt,
                   .fallback_fonts = {FALLBACK_FONT_PATHS.begin(), FALLBACK_FONT_PATHS.end()}});
    if (!font) {
        state.SkipWithError(error_text(font.error()).c_str());
        return;
    }
    Framebuffer framebuffer = Framebuffer::create(size, size, true);
    RateSampler sampler;
    sampler.interface = "enp0s31f6";
    sampler.rx_rate = 1048575.0;  // "1023K"
    sampler.tx_rate = 12897484.0; // "12M"
    for (auto _ : state) {
        draw_face(framebuffer, font.value(), LiveSettings {}, sampler);
        benchmark::DoNotOptimize(framebuffer.pixels.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK(draw_face_at_size)->Arg(64)->Arg(96)->Arg(128)->Unit(benchmark::kMicrosecond);
