// Turning the framebuffer's 0x00RRGGBB pixels into the pixels of a visual with other colour
// masks, such as the 10 bits a channel of a depth-30 screen.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/framebuffer.hpp"

// Which bits of a 32-bit pixel carry red, green and blue.
struct ColorMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
    bool operator==(const ColorMasks&) const = default;
};

// The framebuffer's own layout: a visual with these masks takes its bytes unchanged.
inline constexpr ColorMasks FRAMEBUFFER_MASKS {0xff0000, 0x00ff00, 0x0000ff};

// For each channel, the bits that each of its 256 values sets in a pixel of the visual: the
// value scaled from 8 bits to the width of the channel's mask, rounded to the nearest
// ((value * max + 127) / 255, so 255 becomes the mask's full value), and moved to its place.
struct PixelPacking {
    std::array<std::uint32_t, 256> red {};
    std::array<std::uint32_t, 256> green {};
    std::array<std::uint32_t, 256> blue {};
};

PixelPacking pixel_packing(const ColorMasks& masks);

// For a DirectColor visual, where each channel's bits index that channel's part of the
// colormap: cells[v] is the pixel of a colormap cell whose three channels all hold the value
// v (as AllocColor of v, v, v gives it), or nothing where no such cell could be had. A value
// without a cell takes the cell of the nearest value that has one (the lower of two as near);
// each channel's table keeps its own bits of the pixel. Nothing when no value has a cell.
std::optional<PixelPacking>
colormap_packing(const ColorMasks& masks,
                 const std::array<std::optional<std::uint32_t>, 256>& cells);

// The framebuffer's pixels packed for the visual, as 32-bit pixels in the framebuffer's byte
// order, into packed (resized to the framebuffer's size).
void pack_pixels(const PixelPacking& packing, const Framebuffer& framebuffer,
                 std::vector<std::uint8_t>& packed);
