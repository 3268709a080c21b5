// Comparing two images, with a failure that names the pixels that differ, and finding a colour
// in one.
#pragma once

#include <cstddef>
#include <gtest/gtest.h>
#include <string>

#include "render/framebuffer.hpp"

// What two pixels must share to count as the same. The drawing code writes the padding byte
// too, so images drawn in memory are compared on every byte; the server leaves it undefined at
// depth 24, so a screenshot is compared on colours.
enum class PixelBytes { every_byte, colour };

// The number of pixels that differ; every pixel when the sizes do not match. The two may be in
// different byte orders.
std::size_t differing_pixels(const Framebuffer& expected, const Framebuffer& actual,
                             PixelBytes compared = PixelBytes::every_byte);

// How many pixels have exactly this colour: for a face that must show a colour somewhere, or
// nowhere.
std::size_t pixels_of(const Framebuffer& image, Rgb colour);

// Success when both images have one size and the same pixels. Otherwise the message gives both
// sizes, or how many pixels differ, the box around all of them (corners inclusive) and the first
// five in reading order with both colours as #RRGGBB. Given a name, it also writes both images and
// a difference image (see write_compared_images) and says where.
testing::AssertionResult same_image(const Framebuffer& expected, const Framebuffer& actual,
                                    const std::string& name = {},
                                    PixelBytes compared = PixelBytes::every_byte);
