// Reading PNG files back with libpng, so the pictures the tools write are checked by a decoder
// that is not ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"

struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb; // 3 bytes per pixel, rows from the top

    Rgb at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* pixel = &rgb[(std::size_t {y} * width + x) * 3];
        return {pixel[0], pixel[1], pixel[2]};
    }
};

// The decoded image, or nullopt with libpng's complaint in error.
std::optional<RgbImage> decode_png(const std::string& bytes, std::string& error);
