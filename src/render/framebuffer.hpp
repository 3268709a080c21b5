// The off-screen image of the dock face, in the X server's 32-bit pixel layout.
#pragma once

#include <cstdint>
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

// Writes colour * intensity at (x, y); outside the image nothing happens.
void put_pixel(Framebuffer& framebuffer, int x, int y, Rgb color, float intensity);
