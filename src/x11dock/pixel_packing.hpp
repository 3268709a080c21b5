// Turning the framebuffer's 0x00RRGGBB pixels into the pixels of a visual with other colour
// masks, such as the 10 bits a channel of a depth-30 screen, and reading such pixels back.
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

// The largest value of a channel: 2^width - 1 for the width of its mask, 0 for an empty mask.
std::uint64_t channel_max(std::uint32_t mask);

// A channel's value moved to its mask's place in a pixel, and taken back out of a pixel.
std::uint32_t place_channel(std::uint64_t value, std::uint32_t mask);
std::uint32_t take_channel(std::uint32_t pixel, std::uint32_t mask);

// The 8-bit channel value on a channel of mask's width (max its largest value, 2^width - 1),
// rounded to the nearest: (value * max + 127) / 255, so 255 becomes max. TrueColor pixels and
// the DirectColor cells both take their channel values from here, so the two show the same.
std::uint32_t scale_channel(std::uint8_t value, std::uint32_t mask);

// The 16-bit level that AllocColor takes for the 8-bit value on a DirectColor channel of
// mask's width: the level whose top width bits are scale_channel(value, mask). A DirectColor
// colormap keeps the top bits of a level as the cell's colour, as many as the channel has.
std::uint16_t colormap_level(std::uint8_t value, std::uint32_t mask);

// The other way: the 8-bit value nearest to a value of mask's width, rounded to the nearest:
// (value * 255 + max / 2) / max, 0 for an empty mask. Every value scale_channel gives comes
// back as the 8-bit value it was made from.
std::uint8_t unscale_channel(std::uint64_t value, std::uint32_t mask);

// For each channel, the bits that each of its 256 values sets in a pixel of the visual: the
// value scaled by scale_channel and moved to the mask's place.
struct PixelPacking {
    std::array<std::uint32_t, 256> red {};
    std::array<std::uint32_t, 256> green {};
    std::array<std::uint32_t, 256> blue {};
};

PixelPacking pixel_packing(const ColorMasks& masks);

// For a DirectColor visual, where each channel's bits index that channel's part of the
// colormap: cells[v] is the pixel of a colormap cell whose three channels all hold the value
// v (as AllocColor of each channel's colormap_level of v gives it), or nothing where no such
// cell could be had. A value
// without a cell takes the cell of the nearest value that has one (the lower of two as near);
// each channel's table keeps its own bits of the pixel. Nothing when no value has a cell.
std::optional<PixelPacking>
colormap_packing(const ColorMasks& masks,
                 const std::array<std::optional<std::uint32_t>, 256>& cells);

// The framebuffer's pixels packed for the visual, as 32-bit pixels in the framebuffer's byte
// order, into packed (resized to the framebuffer's size).
void pack_pixels(const PixelPacking& packing, const Framebuffer& framebuffer,
                 std::vector<std::uint8_t>& packed);
