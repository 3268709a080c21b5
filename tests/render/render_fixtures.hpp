// Shared by the rendering tests: the DejaVu Sans Mono face and colours printed as numbers.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>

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

inline std::ostream& operator<<(std::ostream& out, Rgb color) {
    return out << "(" << int {color.red} << ", " << int {color.green} << ", " << int {color.blue}
               << ")";
}
