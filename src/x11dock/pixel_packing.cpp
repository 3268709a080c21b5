// Packing pixels by a visual's colour masks, through one table per channel.
#include "x11dock/pixel_packing.hpp"

#include <bit>
#include <cstddef>

namespace {

// A mask's bits are contiguous in every visual the protocol allows; its lowest set bit is where
// the channel starts and its highest where it ends. An empty mask (a server that sends one is
// broken) gives a channel of no bits, which sets nothing.
std::array<std::uint32_t, 256> channel_table(std::uint32_t mask) {
    const int shift = std::countr_zero(mask); // 32 for an empty mask
    const std::uint64_t max =
        (std::uint64_t {1} << std::bit_width(std::uint64_t {mask} >> shift)) - 1;
    std::array<std::uint32_t, 256> table {};
    for (std::size_t value = 0; value < table.size(); ++value) {
        const std::uint64_t scaled = (value * max + 127) / 255;
        table[value] = static_cast<std::uint32_t>(scaled << shift) & mask;
    }
    return table;
}

} // namespace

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
