// The PNG writer: the framebuffer's pixels in both byte orders, scaled, decoded back by libpng.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "png_writer.hpp"
#include "render/render_fixtures.hpp"
#include "support/png_reader.hpp"

namespace {

// Draws a framebuffer with a known pattern, encodes it as PNG at a whole-number scale, decodes the
// result and compares each output pixel with the source pixel it came from. Each case sets the
// size, byte order and scale, and its name becomes the test's suffix. A separate test bounds the
// encoded size of a flat image.
struct EncodeCase {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    bool lsb_first;
    std::uint32_t scale;
};

// Noise, flat runs and gradients, where a channel or a row out of place shows.
Framebuffer test_pattern(std::uint32_t width, std::uint32_t height, bool lsb_first) {
    Framebuffer image = Framebuffer::create(width, height, lsb_first);
    // The fixed seed gives the same picture on every run, so a failure at given coordinates can be
    // reproduced.
    std::uint32_t noise = 12345;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const auto n = static_cast<std::uint8_t>(noise >> 16);
            // Rows repeat in threes: noise, gradient, flat. The casts keep the low 8 bits, so at x
            // = 96 the red of a gradient row is 864 mod 256 = 96.
            const Rgb color = y % 3 == 0   ? Rgb {n, static_cast<std::uint8_t>(n ^ 0x5a), 7}
                              : y % 3 == 1 ? Rgb {static_cast<std::uint8_t>(x * 9), 200,
                                                  static_cast<std::uint8_t>(y * 5)}
                                           : Rgb {30, 30, 30};
            fill_row(image, static_cast<int>(y), static_cast<int>(x), static_cast<int>(x), color);
        }
    return image;
}

class PngRoundTrip : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PngRoundTrip, DecodesToTheSameColours) {
    const EncodeCase& c = GetParam();
    const Framebuffer image = test_pattern(c.width, c.height, c.lsb_first);
    std::string error;
    const std::optional<RgbImage> decoded = decode_png(encode_png(image, c.scale), error);
    ASSERT_TRUE(decoded) << error;
    // The size checks come before the loop because its bounds are the decoded size: a larger
    // picture would index past the source image.
    ASSERT_EQ(decoded->width, c.width * c.scale);
    ASSERT_EQ(decoded->height, c.height * c.scale);
    // Dividing by the scale maps a block back to one source pixel: at scale 5, columns 60 to 64
    // all compare with source column 12.
    for (std::uint32_t y = 0; y < decoded->height; ++y)
        for (std::uint32_t x = 0; x < decoded->width; ++x)
            ASSERT_EQ(decoded->at(x, y), pixel_at(image, x / c.scale, y / c.scale))
                << "at " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Images, PngRoundTrip,
                         ::testing::Values(EncodeCase {"one_pixel", 1, 1, true, 1},
                                           EncodeCase {"lsb_first", 97, 31, true, 1},
                                           EncodeCase {"msb_first", 64, 64, false, 1},
                                           EncodeCase {"scaled", 13, 9, true, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// A flat 512 x 512 image is 786 KB of pixels; deflated it must shrink to almost nothing.
TEST(PngWriter, FlatAreasCompress) {
    Framebuffer image = Framebuffer::create(64, 64, true);
    for (int y = 0; y < 64; ++y) {
        fill_row(image, y, 0, 31, {0, 255, 0});
        fill_row(image, y, 32, 63, {30, 30, 30});
    }
    // 2000 bytes over 512 rows is under 4 bytes a row.
    EXPECT_LT(encode_png(image, 8).size(), 2000u);
}

} // namespace
