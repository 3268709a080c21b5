// The off-screen image: allocation, clearing and the pixel writes everything else uses.
#include "render/framebuffer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

Framebuffer Framebuffer::create(std::uint32_t width, std::uint32_t height, bool lsb_first) {
    Framebuffer framebuffer;
    framebuffer.width = width;
    framebuffer.height = height;
    framebuffer.lsb_first = lsb_first;
    framebuffer.pixels.assign(std::size_t {width} * height * 4, 0);
    return framebuffer;
}

void clear(Framebuffer& framebuffer) {
    std::fill(framebuffer.pixels.begin(), framebuffer.pixels.end(), std::uint8_t {0});
}

namespace {

using PixelBytes = std::array<std::uint8_t, 4>;

// The one place that knows the pixel layout: 0x00RRGGBB in the server's byte order, written
// by pixel_bytes and read back by pixel_rgb.
PixelBytes pixel_bytes(std::uint8_t red, std::uint8_t green, std::uint8_t blue, bool lsb_first) {
    return lsb_first ? PixelBytes {blue, green, red, 0} : PixelBytes {0, red, green, blue};
}

Rgb pixel_rgb(const std::uint8_t* pixel, bool lsb_first) {
    return lsb_first ? Rgb {pixel[2], pixel[1], pixel[0]} : Rgb {pixel[1], pixel[2], pixel[3]};
}

// The first of the pixel's four bytes; writable when the image is.
template <typename Image>
auto* pixel_address(Image& framebuffer, std::uint32_t x, std::uint32_t y) {
    return framebuffer.pixels.data() + (std::size_t {y} * framebuffer.width + x) * 4;
}

void store(std::uint8_t* pixel, const PixelBytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), pixel);
}

// The channel scaled by coverage / 255, rounded down: integers only, and exactly what the
// floating-point product channel * (coverage / 255.0f) truncates to (a test holds the two equal
// for every channel and coverage value).
std::uint8_t cover_channel(std::uint8_t channel, std::uint8_t coverage) {
    return static_cast<std::uint8_t>(unsigned {channel} * coverage / 255u);
}

} // namespace

Rgb pixel_at(const Framebuffer& framebuffer, std::uint32_t x, std::uint32_t y) {
    return pixel_rgb(pixel_address(framebuffer, x, y), framebuffer.lsb_first);
}

void put_coverage_row(Framebuffer& framebuffer, std::int64_t x, std::int64_t y,
                      std::span<const std::uint8_t> coverage, Rgb color) {
    if (y < 0 || y >= std::int64_t {framebuffer.height})
        return;
    // Columns c of the coverage with 0 <= x + c < width.
    const std::int64_t first = std::max<std::int64_t>(0, -x);
    const std::int64_t end = std::min<std::int64_t>(static_cast<std::int64_t>(coverage.size()),
                                                    std::int64_t {framebuffer.width} - x);
    for (std::int64_t c = first; c < end; ++c) {
        const std::uint8_t v = coverage[static_cast<std::size_t>(c)];
        if (v == 0)
            continue;
        store(pixel_address(framebuffer, static_cast<std::uint32_t>(x + c),
                            static_cast<std::uint32_t>(y)),
              pixel_bytes(cover_channel(color.red, v), cover_channel(color.green, v),
                          cover_channel(color.blue, v), framebuffer.lsb_first));
    }
}

void fill_row(Framebuffer& framebuffer, int y, int first, int last, Rgb color) {
    if (y < 0 || static_cast<std::uint32_t>(y) >= framebuffer.height)
        return;
    first = std::max(first, 0);
    // No more than last, so it fits an int again.
    last = static_cast<int>(std::min<std::int64_t>(last, std::int64_t {framebuffer.width} - 1));
    const PixelBytes bytes = pixel_bytes(color.red, color.green, color.blue, framebuffer.lsb_first);
    for (int x = first; x <= last; ++x)
        store(pixel_address(framebuffer, static_cast<std::uint32_t>(x),
                            static_cast<std::uint32_t>(y)),
              bytes);
}

void fill_column(Framebuffer& framebuffer, int x, int first, int last, Rgb color) {
    if (x < 0 || static_cast<std::uint32_t>(x) >= framebuffer.width)
        return;
    first = std::max(first, 0);
    // No more than last, so it fits an int again.
    last = static_cast<int>(std::min<std::int64_t>(last, std::int64_t {framebuffer.height} - 1));
    const PixelBytes bytes = pixel_bytes(color.red, color.green, color.blue, framebuffer.lsb_first);
    for (int y = first; y <= last; ++y)
        store(pixel_address(framebuffer, static_cast<std::uint32_t>(x),
                            static_cast<std::uint32_t>(y)),
              bytes);
}
