// Pixel writes: byte order, clipping and the coverage arithmetic.
#include "render/framebuffer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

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

// The byte layout itself, which everything else reads through pixel_at: the four bytes of the
// one pixel written, padding byte included, over an image that is not black.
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
        std::fill(framebuffer.pixels.begin(), framebuffer.pixels.end(), std::uint8_t {9});
        put_pixel(framebuffer, 2, 1, c.color, 1.0f);
        // Pixel (2, 1) of a 4-wide image starts at byte (1 * 4 + 2) * 4 and is the only change.
        std::vector<std::uint8_t> expected(framebuffer.pixels.size(), 9);
        for (std::size_t i = 0; i < 4; ++i)
            expected[24 + i] = c.bytes[i];
        EXPECT_EQ(framebuffer.pixels, expected) << "lsb_first " << c.lsb_first;
        EXPECT_EQ(pixel_at(framebuffer, 2, 1), c.color) << "lsb_first " << c.lsb_first;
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
    EXPECT_EQ(pixel_at(framebuffer, 4, 3), (Rgb {255, 255, 255}));
}

// Coverage v is drawn with intensity v / 255; every channel must come out as the integer
// channel * v / 255 rounded down, for every pair.
TEST(PutPixel, CoverageMatchesIntegerArithmeticForEveryValue) {
    Framebuffer framebuffer = Framebuffer::create(1, 1, true);
    for (int channel = 0; channel < 256; ++channel) {
        for (int coverage = 1; coverage < 256; ++coverage) {
            put_pixel(framebuffer, 0, 0, {static_cast<std::uint8_t>(channel), 0, 0},
                      static_cast<float>(coverage) / 255.0f);
            ASSERT_EQ(pixel_at(framebuffer, 0, 0).red, channel * coverage / 255)
                << "channel " << channel << " coverage " << coverage;
        }
    }
    put_pixel(framebuffer, 0, 0, {255, 255, 255}, 128.0f / 255.0f);
    EXPECT_EQ(pixel_at(framebuffer, 0, 0), (Rgb {128, 128, 128}));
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
        EXPECT_EQ(pixel_at(framebuffer, 0, 0), (Rgb {c.expected, c.expected, c.expected}))
            << "intensity " << c.intensity;
    }
}

// The glyph path's integer arithmetic must write exactly what put_pixel writes: every coverage
// value against every channel value, in both byte orders, over a background that is not black.
TEST(PutCoverageRow, WritesWhatPutPixelWritesForEveryCoverage) {
    std::vector<std::uint8_t> coverage(256);
    for (int v = 0; v < 256; ++v)
        coverage[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
    for (bool lsb_first : {true, false}) {
        for (int channel = 0; channel < 256; ++channel) {
            const auto c = static_cast<std::uint8_t>(channel);
            const Rgb color {c, static_cast<std::uint8_t>(255 - c),
                             static_cast<std::uint8_t>(c / 3)};
            Framebuffer fast = Framebuffer::create(256, 1, lsb_first);
            std::fill(fast.pixels.begin(), fast.pixels.end(), std::uint8_t {77});
            Framebuffer plain = fast;
            put_coverage_row(fast, 0, 0, coverage, color);
            for (int v = 1; v < 256; ++v)
                put_pixel(plain, v, 0, color, static_cast<float>(v) / 255.0f);
            ASSERT_TRUE(fast.pixels == plain.pixels) << "channel " << channel;
        }
    }
}

TEST(PutCoverageRow, IsClippedToTheImage) {
    const std::vector<std::uint8_t> coverage(10, 255);
    const Rgb white {255, 255, 255};
    struct Case {
        std::int64_t x, y;
    };
    const Case cases[] = {{-3, 0}, {2, 1},   {-20, 2}, {4, 3},         {0, -1},
                          {0, 4},  {-10, 0}, {6, 1},   {INT32_MIN, 2}, {INT32_MAX, 0}};
    for (const Case& c : cases) {
        Framebuffer fast = Framebuffer::create(6, 4, true);
        Framebuffer plain = fast;
        put_coverage_row(fast, c.x, c.y, coverage, white);
        for (std::int64_t i = 0; i < 10; ++i) {
            const std::int64_t x = c.x + i;
            if (x >= INT32_MIN && x <= INT32_MAX && c.y >= INT32_MIN && c.y <= INT32_MAX)
                put_pixel(plain, static_cast<int>(x), static_cast<int>(c.y), white, 1.0f);
        }
        EXPECT_TRUE(fast.pixels == plain.pixels) << c.x << ", " << c.y;
    }
}

TEST(FillRowAndColumn, WriteTheColourExactlyAndClip) {
    const Rgb color {12, 200, 99};
    struct Case {
        int at, first, last;
    };
    const Case cases[] = {{0, 0, 4}, {2, -3, 9}, {4, 3, 1}, {-1, 0, 4}, {5, 0, 4}, {3, 2, 2}};
    for (bool lsb_first : {true, false}) {
        for (const Case& c : cases) {
            Framebuffer rows = Framebuffer::create(5, 5, lsb_first);
            Framebuffer columns = rows;
            Framebuffer plain_rows = rows;
            Framebuffer plain_columns = rows;
            fill_row(rows, c.at, c.first, c.last, color);
            fill_column(columns, c.at, c.first, c.last, color);
            for (int i = c.first; i <= c.last; ++i) {
                put_pixel(plain_rows, i, c.at, color, 1.0f);
                put_pixel(plain_columns, c.at, i, color, 1.0f);
            }
            EXPECT_TRUE(rows.pixels == plain_rows.pixels)
                << c.at << " " << c.first << " " << c.last;
            EXPECT_TRUE(columns.pixels == plain_columns.pixels)
                << c.at << " " << c.first << " " << c.last;
        }
    }
}

} // namespace
