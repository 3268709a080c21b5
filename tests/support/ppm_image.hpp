// Test images as binary PPM files, written for a person to look at when a comparison fails.
#pragma once

#include <optional>
#include <string>

#include "render/framebuffer.hpp"

// The image as binary PPM: the header, then red, green and blue of every pixel, rows top to
// bottom.
std::string encode_ppm(const Framebuffer& image);

// The image of a binary PPM file as encode_ppm writes it, in LSBFirst order; nothing for any
// other text.
std::optional<Framebuffer> decode_ppm(const std::string& ppm);

// Writes NAME.expected.ppm, NAME.actual.ppm and NAME.diff.ppm into the test output directory
// and says where they are. The diff shows the differing pixels in red over a faint copy of the
// actual image, so the place of a change is plain to see; images of another size show all red.
std::string write_compared_images(const std::string& name, const std::string& expected_ppm,
                                  const std::string& actual_ppm);
