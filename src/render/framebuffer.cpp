// The off-screen image: allocation, clearing and the one pixel write everything else uses.
#include "render/framebuffer.hpp"

#include <algorithm>

Framebuffer Framebuffer::create(std::uint32_t width, std::uint32_t height, bool lsb_first) {
    Framebuffer framebuffer;
    framebuffer.width = width;
    framebuffer.height = height;
    framebuffer.lsb_first = lsb_first;
    framebuffer.pixels.assign(std::size_t{width} * height * 4, 0);
    return framebuffer;
}

void clear(Framebuffer& framebuffer) {
    std::fill(framebuffer.pixels.begin(), framebuffer.pixels.end(), std::uint8_t{0});
}

namespace {

// channel * intensity truncated to a byte; for intensity v / 255 this equals the integer
// channel * v / 255 rounded down, so text edges match an integer implementation exactly.
std::uint8_t scale_channel(std::uint8_t channel, float intensity) {
    const float value = static_cast<float>(channel) * intensity;
    if (!(value > 0.0f)) // also NaN
        return 0;
    return static_cast<std::uint8_t>(std::min(value, 255.0f));
}

} // namespace

void put_pixel(Framebuffer& framebuffer, int x, int y, Rgb color, float intensity) {
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= framebuffer.width ||
        static_cast<std::uint32_t>(y) >= framebuffer.height)
        return;
    const std::uint8_t red = scale_channel(color.red, intensity);
    const std::uint8_t green = scale_channel(color.green, intensity);
    const std::uint8_t blue = scale_channel(color.blue, intensity);
    std::uint8_t* pixel = framebuffer.pixels.data() +
                          (std::size_t{static_cast<std::uint32_t>(y)} * framebuffer.width +
                           static_cast<std::uint32_t>(x)) *
                              4;
    if (framebuffer.lsb_first) {
        pixel[0] = blue;
        pixel[1] = green;
        pixel[2] = red;
        pixel[3] = 0;
    } else {
        pixel[0] = 0;
        pixel[1] = red;
        pixel[2] = green;
        pixel[3] = blue;
    }
}
