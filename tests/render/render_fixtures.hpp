// Shared by the rendering tests: the DejaVu Sans Mono face and colours printed as numbers.
#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <utility>

#include <stdexcept>
#include <string>

#include "render/font.hpp"
#include "render/framebuffer.hpp"
#include "support/test_font.hpp"

// A font file, parsed once per call; a missing font fails the test loudly.
inline FontFace load_font_at(const std::string& path) {
    Result<MappedFile> bytes = read_font_file(path);
    if (!bytes)
        throw std::runtime_error("cannot read " + path + ": " + error_text(bytes.error()));
    Result<FontFace> font = parse_font(std::move(bytes).value());
    if (!font)
        throw std::runtime_error(path + ": " + error_text(font.error()));
    return std::move(font).value();
}

// The test font; fonts-dejavu-core installs it.
inline FontFace load_dejavu_mono() {
    return load_font_at(test_font_path());
}

inline std::ostream& operator<<(std::ostream& out, Rgb color) {
    return out << "(" << int {color.red} << ", " << int {color.green} << ", " << int {color.blue}
               << ")";
}
