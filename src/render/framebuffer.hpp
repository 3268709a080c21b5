// The off-screen image of the dock face, in the X server's 32-bit pixel layout.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "config/settings.hpp"

struct Framebuffer {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool lsb_first = true;            // the server's image byte order: LSBFirst or MSBFirst
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes, 0x00RRGGBB per pixel

    // A black image of the given size.
    static Framebuffer create(std::uint32_t width, std::uint32_t height, bool lsb_first);
};

void clear(Framebuffer& framebuffer);

// The colour of pixel (x, y), which must lie inside the image. The padding byte is left out:
// at depth 24 the server leaves it undefined.
Rgb pixel_at(const Framebuffer& framebuffer, std::uint32_t x, std::uint32_t y);

// One row of glyph coverage, its first byte at (x, y): each non-zero byte v replaces its pixel
// with the colour scaled by v / 255, every channel channel * v / 255 rounded down, so that full
// coverage writes the colour exactly; a zero byte leaves its pixel as it was, and so does
// whatever lies outside the image.
void put_coverage_row(Framebuffer& framebuffer, std::int64_t x, std::int64_t y,
                      std::span<const std::uint8_t> coverage, Rgb color);

// The colour exactly on columns first to last of row y, or on rows first to last of column x,
// both inclusive; what lies outside the image is left out.
void fill_row(Framebuffer& framebuffer, int y, int first, int last, Rgb color);
void fill_column(Framebuffer& framebuffer, int x, int first, int last, Rgb color);
