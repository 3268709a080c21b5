// Pixel writes: byte order, clipping and the coverage arithmetic, against a floating-point
// reference.
#include "render/framebuffer.hpp"

#include <gtest/gtest.h>
#include <string>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "support/image_compare.hpp"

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

// The reference the integer primitives are held to: the colour scaled by the intensity
// coverage / 255 in floating point and truncated, written pixel by pixel in the server's
// layout, each pixel checked against the image on its own. Slow and plainly right.
std::uint8_t reference_channel(std::uint8_t channel, std::uint8_t coverage) {
    const float intensity = static_cast<float>(coverage) / 255.0f;
    return static_cast<std::uint8_t>(static_cast<float>(channel) * intensity);
}

void put_reference_pixel(Framebuffer& framebuffer, std::int64_t x, std::int64_t y, Rgb color,
                         std::uint8_t coverage) {
    if (coverage == 0 || x < 0 || y < 0 || x >= std::int64_t {framebuffer.width} ||
        y >= std::int64_t {framebuffer.height})
        return;
    const std::uint8_t red = reference_channel(color.red, coverage);
    const std::uint8_t green = reference_channel(color.green, coverage);
    const std::uint8_t blue = reference_channel(color.blue, coverage);
    const std::array<std::uint8_t, 4> bytes =
        framebuffer.lsb_first ? std::array<std::uint8_t, 4> {blue, green, red, 0}
                              : std::array<std::uint8_t, 4> {0, red, green, blue};
    std::copy(bytes.begin(), bytes.end(),
              framebuffer.pixels.begin() +
                  static_cast<std::ptrdiff_t>((y * framebuffer.width + x) * 4));
}

TEST(Framebuffer, ClearZeroesEveryByte) {
    Framebuffer framebuffer = Framebuffer::create(8, 8, true);
    for (int i = 0; i < 8; ++i)
        fill_row(framebuffer, 7 - i, i, i, {200, 100, 50});
    clear(framebuffer);
    for (std::uint8_t byte : framebuffer.pixels)
        ASSERT_EQ(byte, 0);
}

// The byte layout itself, which everything else reads through pixel_at: the four bytes of the
// one pixel each primitive writes, padding byte included, over an image that is not black.
TEST(PixelWrites, WriteTheServersByteOrder) {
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
    static constexpr std::uint8_t full[] = {255};
    const std::pair<const char*, void (*)(Framebuffer&, Rgb)> writes[] = {
        {"fill_row", [](Framebuffer& f, Rgb color) { fill_row(f, 1, 2, 2, color); }},
        {"fill_column", [](Framebuffer& f, Rgb color) { fill_column(f, 2, 1, 1, color); }},
        {"put_coverage_row",
         [](Framebuffer& f, Rgb color) { put_coverage_row(f, 2, 1, full, color); }},
    };
    for (const auto& [name, write] : writes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << name << " lsb_first " << c.lsb_first);
            Framebuffer framebuffer = Framebuffer::create(4, 3, c.lsb_first);
            std::fill(framebuffer.pixels.begin(), framebuffer.pixels.end(), std::uint8_t {9});
            write(framebuffer, c.color);
            // Pixel (2, 1) of a 4-wide image starts at byte (1 * 4 + 2) * 4 and is the only change.
            std::vector<std::uint8_t> expected(framebuffer.pixels.size(), 9);
            for (std::size_t i = 0; i < 4; ++i)
                expected[24 + i] = c.bytes[i];
            EXPECT_EQ(framebuffer.pixels, expected);
            EXPECT_EQ(pixel_at(framebuffer, 2, 1), c.color);
        }
    }
}

// The glyph path's integer arithmetic must write exactly what the floating-point reference
// writes: every coverage value against every channel value, in both byte orders, over a
// background that is not black, which zero coverage leaves and the rest replaces.
TEST(PutCoverageRow, WritesTheReferenceForEveryCoverageAndChannel) {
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
            Framebuffer reference = fast;
            put_coverage_row(fast, 0, 0, coverage, color);
            for (int v = 0; v < 256; ++v)
                put_reference_pixel(reference, v, 0, color, coverage[static_cast<std::size_t>(v)]);
            ASSERT_TRUE(same_image(reference, fast)) << "channel " << channel;
        }
    }
    // A few values worked out by hand, for a fault the two formulas might share.
    Framebuffer framebuffer = Framebuffer::create(4, 1, true);
    const std::uint8_t values[] = {0, 1, 128, 255};
    put_coverage_row(framebuffer, 0, 0, values, {255, 200, 3});
    EXPECT_EQ(pixel_at(framebuffer, 0, 0), (Rgb {0, 0, 0}));
    EXPECT_EQ(pixel_at(framebuffer, 1, 0), (Rgb {1, 0, 0}));
    EXPECT_EQ(pixel_at(framebuffer, 2, 0), (Rgb {128, 100, 1}));
    EXPECT_EQ(pixel_at(framebuffer, 3, 0), (Rgb {255, 200, 3}));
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
        Framebuffer reference = fast;
        put_coverage_row(fast, c.x, c.y, coverage, white);
        for (std::int64_t i = 0; i < 10; ++i)
            put_reference_pixel(reference, c.x + i, c.y, white, 255);
        EXPECT_TRUE(same_image(reference, fast)) << c.x << ", " << c.y;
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
            Framebuffer reference_rows = rows;
            Framebuffer reference_columns = rows;
            fill_row(rows, c.at, c.first, c.last, color);
            fill_column(columns, c.at, c.first, c.last, color);
            for (int i = c.first; i <= c.last; ++i) {
                put_reference_pixel(reference_rows, i, c.at, color, 255);
                put_reference_pixel(reference_columns, c.at, i, color, 255);
            }
            EXPECT_TRUE(same_image(reference_rows, rows))
                << c.at << " " << c.first << " " << c.last;
            EXPECT_TRUE(same_image(reference_columns, columns))
                << c.at << " " << c.first << " " << c.last;
        }
    }
}

// Runs of one pixel, and empty ones, anywhere outside the image, out to the ends of int.
TEST(FillRowAndColumn, OutsideTheImageChangesNothing) {
    Framebuffer framebuffer = Framebuffer::create(5, 4, true);
    const std::pair<int, int> outside[] = {{-1, 0},
                                           {0, -1},
                                           {5, 0},
                                           {0, 4},
                                           {5, 4},
                                           {-1, -1},
                                           {std::numeric_limits<int>::max(), 0},
                                           {0, std::numeric_limits<int>::min()}};
    const Rgb white {255, 255, 255};
    for (auto [x, y] : outside) {
        fill_row(framebuffer, y, x, x, white);
        fill_column(framebuffer, x, y, y, white);
    }
    fill_row(framebuffer, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
             white);
    fill_column(framebuffer, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::min(),
                white);
    for (std::uint8_t byte : framebuffer.pixels)
        ASSERT_EQ(byte, 0);
    fill_row(framebuffer, 3, 4, 4, white);
    EXPECT_EQ(pixel_at(framebuffer, 4, 3), white);
}

} // namespace

// Two pixels far apart on different rows: the box spans both, and each is named with its
// colours, whichever byte order each image has.
TEST(SameImage, NamesTheBoxAroundEveryDifferenceAndTheFirstPixels) {
    const Framebuffer expected = Framebuffer::create(8, 6, true);
    Framebuffer actual = Framebuffer::create(8, 6, false);
    EXPECT_TRUE(same_image(expected, actual));
    fill_row(actual, 1, 5, 5, Rgb {255, 0, 16});
    fill_row(actual, 4, 2, 2, Rgb {1, 2, 3});
    const testing::AssertionResult result = same_image(expected, actual);
    EXPECT_FALSE(result);
    EXPECT_EQ(std::string(result.message()),
              "2 of 48 pixels differ, all within (2, 1) to (5, 4), 4x4, the first in reading "
              "order:\n  (5, 1) expected #000000, actual #FF0010\n"
              "  (2, 4) expected #000000, actual #010203");
}
