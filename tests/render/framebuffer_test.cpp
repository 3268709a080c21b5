// Pixel writes: byte order, clipping and the coverage arithmetic.
#include "render/framebuffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

std::array<std::uint8_t, 4> pixel_at(const Framebuffer& framebuffer, int x, int y) {
    const std::size_t offset = (static_cast<std::size_t>(y) * framebuffer.width + x) * 4;
    return {framebuffer.pixels[offset], framebuffer.pixels[offset + 1],
            framebuffer.pixels[offset + 2], framebuffer.pixels[offset + 3]};
}

TEST(Framebuffer, CreateGivesABlackImageOfFourBytesPerPixel) {
    const Framebuffer framebuffer = Framebuffer::create(64, 48, false);
    EXPECT_EQ(framebuffer.width, 64u);
    EXPECT_EQ(framebuffer.height, 48u);
    EXPECT_FALSE(framebuffer.lsb_first);
    ASSERT_EQ(framebuffer.pixels.size(), 64u * 48u * 4u);
    for (std::uint8_t byte : framebuffer.pixels)
        ASSERT_EQ(byte, 0);
}

TEST(Framebuffer, ClearZeroesEveryByte) {
    Framebuffer framebuffer = Framebuffer::create(8, 8, true);
    for (int i = 0; i < 8; ++i)
        put_pixel(framebuffer, i, 7 - i, {200, 100, 50}, 1.0f);
    clear(framebuffer);
    for (std::uint8_t byte : framebuffer.pixels)
        ASSERT_EQ(byte, 0);
}

TEST(PutPixel, WritesTheServersByteOrder) {
    struct Case {
        bool lsb_first;
        Rgb color;
        std::array<std::uint8_t, 4> bytes;
    };
    const Case cases[] = {
        {true, {0, 255, 0}, {0, 255, 0, 0}},
        {false, {0, 255, 0}, {0, 0, 255, 0}},
        {true, {1, 2, 3}, {3, 2, 1, 0}},
        {false, {1, 2, 3}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Framebuffer framebuffer = Framebuffer::create(4, 3, c.lsb_first);
        put_pixel(framebuffer, 2, 1, c.color, 1.0f);
        EXPECT_EQ(pixel_at(framebuffer, 2, 1), c.bytes) << "lsb_first " << c.lsb_first;
        // Pixel (2, 1) of a 4-wide image starts at byte (1 * 4 + 2) * 4 and is the only change.
        std::size_t changed = 0;
        for (std::uint8_t byte : framebuffer.pixels)
            changed += byte != 0;
        EXPECT_EQ(changed, static_cast<std::size_t>(std::count_if(c.bytes.begin(), c.bytes.end(),
                                                                  [](auto b) { return b != 0; })));
    }
}

TEST(PutPixel, OutsideTheImageChangesNothing) {
    Framebuffer framebuffer = Framebuffer::create(5, 4, true);
    const std::pair<int, int> outside[] = {{-1, 0},
                                           {0, -1},
                                           {5, 0},
                                           {0, 4},
                                           {5, 4},
                                           {-1, -1},
                                           {std::numeric_limits<int>::max(), 0},
                                           {0, std::numeric_limits<int>::min()}};
    for (auto [x, y] : outside)
        put_pixel(framebuffer, x, y, {255, 255, 255}, 1.0f);
    for (std::uint8_t byte : framebuffer.pixels)
        ASSERT_EQ(byte, 0);
    put_pixel(framebuffer, 4, 3, {255, 255, 255}, 1.0f);
    EXPECT_EQ(pixel_at(framebuffer, 4, 3), (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
}

// Coverage v is drawn with intensity v / 255; every channel must come out as the integer
// channel * v / 255 rounded down, for every pair.
TEST(PutPixel, CoverageMatchesIntegerArithmeticForEveryValue) {
    Framebuffer framebuffer = Framebuffer::create(1, 1, true);
    for (int channel = 0; channel < 256; ++channel) {
        for (int coverage = 1; coverage < 256; ++coverage) {
            put_pixel(framebuffer, 0, 0, {static_cast<std::uint8_t>(channel), 0, 0},
                      static_cast<float>(coverage) / 255.0f);
            ASSERT_EQ(framebuffer.pixels[2], channel * coverage / 255)
                << "channel " << channel << " coverage " << coverage;
        }
    }
    put_pixel(framebuffer, 0, 0, {255, 255, 255}, 128.0f / 255.0f);
    EXPECT_EQ(pixel_at(framebuffer, 0, 0), (std::array<std::uint8_t, 4>{128, 128, 128, 0}));
}

TEST(PutPixel, IntensityIsClampedAndReplacesThePixel) {
    struct Case {
        float intensity;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {2.0f, 255}, {std::numeric_limits<float>::infinity(), 255},
        {-1.0f, 0},  {std::nanf(""), 0},
        {0.0f, 0},   {1.0f, 200},
    };
    for (const Case& c : cases) {
        Framebuffer framebuffer = Framebuffer::create(1, 1, true);
        framebuffer.pixels = {9, 9, 9, 9};
        put_pixel(framebuffer, 0, 0, {200, 200, 200}, c.intensity);
        EXPECT_EQ(pixel_at(framebuffer, 0, 0),
                  (std::array<std::uint8_t, 4>{c.expected, c.expected, c.expected, 0}))
            << "intensity " << c.intensity;
    }
}

} // namespace
