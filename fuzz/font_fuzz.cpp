// Font files: whatever bytes FreeType accepts as a scalable font, the whole face can be drawn
// from them at each dock size without a fault.
#include <cstdint>
#include <string>

#include "render/face.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MAX_FONT_FILE_BYTES)
        return 0;
    const Result<FontFace> font =
        parse_font(std::string(reinterpret_cast<const char*>(data), size));
    if (!font)
        return 0;
    RateSampler sampler;
    sampler.interface = "enp0s31f6";
    sampler.rx_rate = 1048575.0;
    sampler.tx_rate = 12897484.0;
    for (const std::uint32_t side : {64u, 96u, 128u}) {
        Framebuffer framebuffer = Framebuffer::create(side, side, true);
        draw_face(framebuffer, font.value(), Settings{.size = side, .theme = "zenburn"}, sampler);
    }
    return 0;
}
