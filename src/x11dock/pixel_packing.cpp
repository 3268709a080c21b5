// Packing pixels by a visual's colour masks, through one table per channel.
#include "x11dock/pixel_packing.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace {

// A mask's bits are contiguous in every visual the protocol allows; its lowest set bit is where
// the channel starts and its highest where it ends. An empty mask (a server that sends one is
// broken) gives a channel of no bits, which sets nothing.
int channel_shift(std::uint32_t mask) {
    return std::countr_zero(mask); // 32 for an empty mask
}

std::array<std::uint32_t, 256> channel_table(std::uint32_t mask) {
    std::array<std::uint32_t, 256> table {};
    for (std::size_t value = 0; value < table.size(); ++value)
        table[value] = place_channel(scale_channel(static_cast<std::uint8_t>(value), mask), mask);
    return table;
}

} // namespace

std::uint64_t channel_max(std::uint32_t mask) {
    return (std::uint64_t {1} << std::bit_width(std::uint64_t {mask} >> channel_shift(mask))) - 1;
}

std::uint32_t place_channel(std::uint64_t value, std::uint32_t mask) {
    return static_cast<std::uint32_t>(value << channel_shift(mask)) & mask;
}

std::uint32_t take_channel(std::uint32_t pixel, std::uint32_t mask) {
    return static_cast<std::uint32_t>(std::uint64_t {pixel & mask} >> channel_shift(mask));
}

std::uint32_t scale_channel(std::uint8_t value, std::uint32_t mask) {
    return static_cast<std::uint32_t>((value * channel_max(mask) + 127) / 255);
}

std::uint16_t colormap_level(std::uint8_t value, std::uint32_t mask) {
    const std::uint64_t max = channel_max(mask);
    if (max == 0)
        return 0;
    // The level nearest to the scaled value's place among 65535: for a channel of width bits
    // up to 16 it lies within the 2^(16 - width) levels whose top bits are that value (a width
    // that divides 16 gives the value's bits repeated, 8 bits v * 257).
    const std::uint64_t scaled = scale_channel(value, mask);
    return static_cast<std::uint16_t>((scaled * 65535 + max / 2) / max);
}

std::uint8_t unscale_channel(std::uint64_t value, std::uint32_t mask) {
    const std::uint64_t max = channel_max(mask);
    if (max == 0)
        return 0;
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

PixelPacking pixel_packing(const ColorMasks& masks) {
    return {channel_table(masks.red), channel_table(masks.green), channel_table(masks.blue)};
}

std::optional<PixelPacking>
colormap_packing(const ColorMasks& masks,
                 const std::array<std::optional<std::uint32_t>, 256>& cells) {
    PixelPacking packing;
    for (int value = 0; value < 256; ++value) {
        std::optional<std::uint32_t> cell;
        for (int distance = 0; distance < 256 && !cell; ++distance)
            for (const int near : {value - distance, value + distance})
                if (!cell && near >= 0 && near < 256)
                    cell = cells[static_cast<std::size_t>(near)];
        if (!cell)
            return std::nullopt;
        const auto at = static_cast<std::size_t>(value);
        packing.red[at] = *cell & masks.red;
        packing.green[at] = *cell & masks.green;
        packing.blue[at] = *cell & masks.blue;
    }
    return packing;
}

void pack_pixels(const PixelPacking& packing, const Framebuffer& framebuffer,
                 std::vector<std::uint8_t>& packed) {
    packed.resize(framebuffer.pixels.size());
    std::uint8_t* out = packed.data();
    for (std::uint32_t y = 0; y < framebuffer.height; ++y)
        for (std::uint32_t x = 0; x < framebuffer.width; ++x, out += 4) {
            const Rgb color = pixel_at(framebuffer, x, y);
            const std::uint32_t pixel =
                packing.red[color.red] | packing.green[color.green] | packing.blue[color.blue];
            for (int byte = 0; byte < 4; ++byte) {
                const int bit = 8 * (framebuffer.lsb_first ? byte : 3 - byte);
                out[byte] = static_cast<std::uint8_t>(pixel >> bit);
            }
        }
}
