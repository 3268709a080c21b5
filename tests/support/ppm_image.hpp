// Test images as binary PPM files, written for a person to look at when a comparison fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The 24 colour bits (0xRRGGBB) of one pixel of a 32-bit image in the X server's byte order;
// the padding byte is left out, as it is undefined at depth 24.
std::uint32_t rgb_at(const std::vector<std::uint8_t>& image, std::size_t pixel, bool lsb_first);

// A 32-bit image of width * height pixels as binary PPM: the header, then red, green and blue
// of every pixel, rows top to bottom.
std::string encode_ppm(const std::vector<std::uint8_t>& image, std::uint32_t width,
                       std::uint32_t height, bool lsb_first);

// Writes NAME.expected.ppm, NAME.actual.ppm and NAME.diff.ppm into the test output directory
// and says where they are. The diff shows the differing pixels in red over a faint copy of the
// actual image, so the place of a change is plain to see; images of another size show all red.
std::string write_compared_images(const std::string& name, const std::string& expected_ppm,
                                  const std::string& actual_ppm);
