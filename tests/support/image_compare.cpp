// Comparing two images pixel by pixel and describing the difference.
#include "support/image_compare.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/ppm_image.hpp"

namespace {

// Compares framebuffers pixel by pixel and turns any difference into a test message. same_pixel is
// the one test of equality, used for the count, the bounding box and the list of named pixels, so
// the three agree under either PixelBytes mode. It reads both images at the same coordinates, so
// callers compare sizes first. This limit keeps the list short when a whole image differs.
constexpr std::size_t PIXELS_NAMED = 5;

// A pixel takes 4 bytes, with the padding last when the low byte comes first and first otherwise.
// In an image 10 wide, pixel (2, 1) starts at byte 48, so its padding is byte 51 or byte 48.
std::uint8_t padding_at(const Framebuffer& image, std::uint32_t x, std::uint32_t y) {
    // Widening y first makes the arithmetic run in size_t, not in 32 bits.
    const std::size_t start = (std::size_t {y} * image.width + x) * 4;
    return image.pixels[image.lsb_first ? start + 3 : start];
}

// Colours are compared as decoded by pixel_at and padding by its role, not its offset, which is
// what lets the two images differ in byte order.
bool same_pixel(const Framebuffer& expected, const Framebuffer& actual, std::uint32_t x,
                std::uint32_t y, PixelBytes compared) {
    return pixel_at(expected, x, y) == pixel_at(actual, x, y) &&
           (compared == PixelBytes::colour ||
            padding_at(expected, x, y) == padding_at(actual, x, y));
}

std::string hex(Rgb color) {
    // Holds the hash sign, six digits and the terminator, so (0, 200, 0) becomes #00C800 with no
    // room to spare.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", color.red, color.green, color.blue);
    return text;
}

std::string describe_pixel(const Framebuffer& expected, const Framebuffer& actual, std::uint32_t x,
                           std::uint32_t y, PixelBytes compared) {
    std::string text = std::string("(") + std::to_string(x) + ", " + std::to_string(y) +
                       ") expected " + hex(pixel_at(expected, x, y)) + ", actual " +
                       hex(pixel_at(actual, x, y));
    // A pixel that differs only in padding would otherwise be reported with two identical colours.
    if (compared == PixelBytes::every_byte &&
        padding_at(expected, x, y) != padding_at(actual, x, y))
        text += " (padding byte expected " + std::to_string(padding_at(expected, x, y)) +
                ", actual " + std::to_string(padding_at(actual, x, y)) + ")";
    return text;
}

// The shape has to match, not just the pixel count: 64x96 and 96x64 are different sizes.
bool same_size(const Framebuffer& expected, const Framebuffer& actual) {
    return expected.width == actual.width && expected.height == actual.height;
}

// The smallest rectangle holding every difference: the first pixels alone, often all on one
// row, do not tell a face that moved from one that changed colour.
std::string difference_box(const Framebuffer& expected, const Framebuffer& actual,
                           PixelBytes compared) {
    // The box starts inside out, so the first differing pixel sets all four edges. At least one
    // pixel must differ, or the edges stay inverted and the size below means nothing; same_image
    // calls this only after counting a difference.
    std::uint32_t left = expected.width, top = expected.height, right = 0, bottom = 0;
    for (std::uint32_t y = 0; y < expected.height; ++y)
        for (std::uint32_t x = 0; x < expected.width; ++x)
            if (!same_pixel(expected, actual, x, y, compared)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    // Both corners belong to the box, hence the + 1: differences at (3, 5) and (7, 6) give 5x2.
    return "all within (" + std::to_string(left) + ", " + std::to_string(top) + ") to (" +
           std::to_string(right) + ", " + std::to_string(bottom) + "), " +
           std::to_string(right - left + 1) + "x" + std::to_string(bottom - top + 1);
}

} // namespace

std::size_t differing_pixels(const Framebuffer& expected, const Framebuffer& actual,
                             PixelBytes compared) {
    // Takes the larger area, so 64x64 against 96x96 counts 9216. It also keeps the loops below
    // from reading outside the smaller image.
    if (!same_size(expected, actual))
        return std::max(std::size_t {expected.width} * expected.height,
                        std::size_t {actual.width} * actual.height);
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < expected.height; ++y)
        for (std::uint32_t x = 0; x < expected.width; ++x)
            differing += !same_pixel(expected, actual, x, y, compared);
    return differing;
}

// Padding plays no part here, so the count is the same for a drawn image and a screenshot with
// equal colours.
std::size_t pixels_of(const Framebuffer& image, Rgb colour) {
    std::size_t count = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            count += pixel_at(image, x, y) == colour;
    return count;
}

testing::AssertionResult same_image(const Framebuffer& expected, const Framebuffer& actual,
                                    const std::string& name, PixelBytes compared) {
    // Starts as a failure that both branches add text to; equal images return early, before any
    // file is written.
    testing::AssertionResult result = testing::AssertionFailure();
    if (!same_size(expected, actual)) {
        result << "image sizes differ: expected " << expected.width << "x" << expected.height
               << ", actual " << actual.width << "x" << actual.height;
    } else {
        const std::size_t differing = differing_pixels(expected, actual, compared);
        if (differing == 0)
            return testing::AssertionSuccess()
                   << "the " << expected.width << "x" << expected.height << " images are the same";
        result << differing << " of " << std::size_t {expected.width} * expected.height
               << " pixels differ, " << difference_box(expected, actual, compared);
        std::size_t named = 0;
        // Both loops test the limit, since ending only the inner one would carry on with the next
        // row.
        for (std::uint32_t y = 0; y < expected.height && named < PIXELS_NAMED; ++y)
            for (std::uint32_t x = 0; x < expected.width && named < PIXELS_NAMED; ++x)
                if (!same_pixel(expected, actual, x, y, compared))
                    result << (named++ == 0 ? ", the first in reading order:" : "") << "\n  "
                           << describe_pixel(expected, actual, x, y, compared);
    }
    // Reached for a size mismatch too, so the writer has to accept two images of different sizes.
    if (!name.empty())
        result << "\n" << write_compared_images(name, encode_ppm(expected), encode_ppm(actual));
    return result;
}
