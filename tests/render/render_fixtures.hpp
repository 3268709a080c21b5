// Shared by the rendering tests: the DejaVu Sans Mono face and reading pixels back as colours.
#pragma once

#include <gtest/gtest.h>

#include "render/font.hpp"
#include "render/framebuffer.hpp"
#include "support/test_font.hpp"

// The test font, parsed once per call; a missing font fails the test loudly.
inline FontFace load_dejavu_mono() {
    Result<MappedFile> bytes = read_font_file(test_font_path());
    if (!bytes)
        throw std::runtime_error("DejaVu Sans Mono is missing (fonts-dejavu-core): " +
                                 error_text(bytes.error()));
    Result<FontFace> font = parse_font(std::move(bytes).value());
    if (!font)
        throw std::runtime_error(error_text(font.error()));
    return std::move(font).value();
}

inline Rgb pixel_color(const Framebuffer& framebuffer, int x, int y) {
    const std::uint8_t* pixel =
        &framebuffer.pixels[(static_cast<std::size_t>(y) * framebuffer.width + x) * 4];
    return framebuffer.lsb_first ? Rgb{pixel[2], pixel[1], pixel[0]}
                                 : Rgb{pixel[1], pixel[2], pixel[3]};
}

inline std::ostream& operator<<(std::ostream& out, Rgb color) {
    return out << "(" << int{color.red} << ", " << int{color.green} << ", " << int{color.blue}
               << ")";
}
