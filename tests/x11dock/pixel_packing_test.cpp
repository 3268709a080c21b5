// Repacking frames for visuals with other colour masks: the values worked out by hand for
// 10 bits a channel, other channel orders, both byte orders, and the usual masks, whose bytes
// must come out as they went in.
#include "x11dock/pixel_packing.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr ColorMasks TEN_BITS {0x3ff00000, 0x000ffc00, 0x000003ff};
constexpr ColorMasks BGR {0x0000ff, 0x00ff00, 0xff0000};
constexpr ColorMasks FIVE_BITS {0x7c00, 0x03e0, 0x001f};
constexpr ColorMasks FIVE_SIX_FIVE {0xf800, 0x07e0, 0x001f};
constexpr ColorMasks THREE_THREE_TWO {0xe0, 0x1c, 0x03};

// The bytes of one pixel of the given colour, packed for the masks in the given byte order.
std::array<std::uint8_t, 4> packed_pixel(const ColorMasks& masks, bool lsb_first, Rgb color) {
    Framebuffer framebuffer = Framebuffer::create(1, 1, lsb_first);
    fill_row(framebuffer, 0, 0, 0, color);
    std::vector<std::uint8_t> packed;
    pack_pixels(pixel_packing(masks), framebuffer, packed);
    EXPECT_EQ(packed.size(), 4u);
    return {packed.at(0), packed.at(1), packed.at(2), packed.at(3)};
}

TEST(PixelPacking, PacksEachChannelByItsMask) {
    const struct {
        const char* name;
        ColorMasks masks;
        bool lsb_first;
        Rgb color;
        std::array<std::uint8_t, 4> bytes;
    } cases[] = {
        // 0x000ffc00: green 1023.
        {"10 bits, full green", TEN_BITS, true, {0, 255, 0}, {0x00, 0xfc, 0x0f, 0x00}},
        {"10 bits, MSBFirst", TEN_BITS, false, {0, 255, 0}, {0x00, 0x0f, 0xfc, 0x00}},
        // 0x000c8800: green 802, nearest to 200 * 1023 / 255 = 802.4 (bit replication gives 803).
        {"10 bits, dim green", TEN_BITS, true, {0, 200, 0}, {0x00, 0x88, 0x0c, 0x00}},
        // 0x00480bfb: red 4, green 514, blue 1019.
        {"10 bits, every channel", TEN_BITS, true, {1, 128, 254}, {0xfb, 0x0b, 0x48, 0x00}},
        {"10 bits, white", TEN_BITS, true, {255, 255, 255}, {0xff, 0xff, 0xff, 0x3f}},
        {"10 bits, black", TEN_BITS, true, {0, 0, 0}, {0, 0, 0, 0}},
        // Odd widths, where rounding half down and half up part: 37 * 31 / 255 = 4.498 is 4
        // in 5 bits, and 91 * 7 / 255 = 2.498 is 2 in 3 bits.
        {"5 bits, 37 rounds down", FIVE_BITS, true, {37, 37, 37}, {0x84, 0x10, 0x00, 0x00}},
        // 0x2924: red 5, green 9 (37 * 63 / 255 = 9.14), blue 4.
        {"5-6-5", FIVE_SIX_FIVE, true, {38, 37, 37}, {0x24, 0x29, 0x00, 0x00}},
        {"5 bits, white", FIVE_BITS, false, {255, 255, 255}, {0x00, 0x00, 0x7f, 0xff}},
        // 0x4b: red and green 2, blue 3.
        {"3-3-2", THREE_THREE_TWO, true, {91, 91, 255}, {0x4b, 0x00, 0x00, 0x00}},
        {"blue in the high byte", BGR, true, {1, 2, 3}, {0x01, 0x02, 0x03, 0x00}},
        {"blue in the high byte, MSBFirst", BGR, false, {1, 2, 3}, {0x00, 0x03, 0x02, 0x01}},
        // A broken server's empty mask leaves its channel out.
        {"empty red mask", {0, 0xff00, 0xff}, true, {255, 2, 3}, {0x03, 0x02, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(packed_pixel(c.masks, c.lsb_first, c.color), c.bytes);
    }
}

// The dock sends the framebuffer as it is where the masks are the usual ones; packing by them
// must give the same bytes, for every value of every channel.
TEST(PixelPacking, TheUsualMasksLeaveTheBytesAsTheyAre) {
    for (const bool lsb_first : {true, false}) {
        SCOPED_TRACE(lsb_first ? "LSBFirst" : "MSBFirst");
        Framebuffer framebuffer = Framebuffer::create(256, 3, lsb_first);
        for (int value = 0; value < 256; ++value) {
            const auto v = static_cast<std::uint8_t>(value);
            const auto other = static_cast<std::uint8_t>(255 - value);
            fill_column(framebuffer, value, 0, 0, {v, other, v});
            fill_column(framebuffer, value, 1, 1, {other, v, 7});
            fill_column(framebuffer, value, 2, 2, {9, other, v});
        }
        std::vector<std::uint8_t> packed;
        pack_pixels(pixel_packing(FRAMEBUFFER_MASKS), framebuffer, packed);
        EXPECT_TRUE(packed == framebuffer.pixels);
    }
}

// A DirectColor cell keeps the top bits of the level asked for, as many as its channel has:
// they must be the value a TrueColor pixel of that width carries, for every width and value.
TEST(PixelPacking, ColormapLevelsKeepTheTrueColorValueInTheirTopBits) {
    for (int width = 1; width <= 16; ++width) {
        SCOPED_TRACE(width);
        const std::uint32_t mask = ((1u << width) - 1) << 3;
        for (int value = 0; value < 256; ++value) {
            const auto v = static_cast<std::uint8_t>(value);
            ASSERT_EQ(colormap_level(v, mask) >> (16 - width), scale_channel(v, mask)) << value;
        }
    }
    const struct {
        const char* name;
        std::uint8_t value;
        std::uint32_t mask;
        std::uint16_t level;
    } cases[] = {
        // 46 is 185 in 10 bits (46 * 1023 / 255 = 184.5); 46 * 257 would keep 184.
        {"10 bits, 46", 46, 0x3ff00000, 0x2e4b},
        {"8 bits, the value's bits twice", 200, 0xff00, 200 * 257},
        {"5 bits, 37", 37, 0x7c00, 0x2108},
        {"10 bits, white", 255, 0x3ff, 0xffff},
        {"empty mask", 255, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colormap_level(c.value, c.mask), c.level);
    }
}

// A DirectColor colormap's cells, as AllocColor gave them, for the values that got one.
std::array<std::optional<std::uint32_t>, 256>
cells_for(const std::vector<std::pair<int, std::uint32_t>>& given) {
    std::array<std::optional<std::uint32_t>, 256> cells;
    for (const auto& [value, pixel] : given)
        cells.at(static_cast<std::size_t>(value)) = pixel;
    return cells;
}

TEST(PixelPacking, ColormapCellsGoToTheirChannelsAndMissingOnesToTheNearest) {
    // Cells for 0, 100 and 255 only, each channel's index in its own byte and differing from
    // the value, as a server's free cells do.
    const auto cells = cells_for({{0, 0x000000}, {100, 0x070503}, {255, 0x010203}});
    const std::optional<PixelPacking> packing = colormap_packing(FRAMEBUFFER_MASKS, cells);
    ASSERT_TRUE(packing);
    const struct {
        int value;
        std::uint32_t red, green, blue;
    } cases[] = {
        {0, 0, 0, 0},
        {49, 0, 0, 0},
        {50, 0, 0, 0}, // as near to 0 as to 100: the lower value's cell
        {51, 0x070000, 0x0500, 0x03},
        {100, 0x070000, 0x0500, 0x03},
        {177, 0x070000, 0x0500, 0x03},
        {178, 0x010000, 0x0200, 0x03},
        {255, 0x010000, 0x0200, 0x03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto at = static_cast<std::size_t>(c.value);
        EXPECT_EQ(packing->red[at], c.red);
        EXPECT_EQ(packing->green[at], c.green);
        EXPECT_EQ(packing->blue[at], c.blue);
    }
    EXPECT_FALSE(colormap_packing(FRAMEBUFFER_MASKS, cells_for({})));
}

// Reading a pixel back: each channel taken from its place and rounded to the nearest 8-bit
// value. A channel of 8 bits or more gives back every value it was packed from; a narrower
// one the nearest of the values it can show.
TEST(PixelPacking, ReadingBackGivesTheNearestEightBitValue) {
    // 0x3234a4c9 holds red 803, green 297 and blue 201 of 1023.
    EXPECT_EQ(take_channel(0x3234a4c9, TEN_BITS.red), 803u);
    EXPECT_EQ(take_channel(0x3234a4c9, TEN_BITS.green), 297u);
    EXPECT_EQ(take_channel(0x3234a4c9, TEN_BITS.blue), 201u);
    EXPECT_EQ(place_channel(297, TEN_BITS.green), 0x0004a400u);
    // 803 * 255 / 1023 = 200.16, 201 * 255 / 1023 = 50.10, 4 * 255 / 31 = 32.90, and
    // 2 * 255 / 7 = 72.86 in 3 bits; 0xc8c0 is 200.47 of 65535 in 8 bits.
    EXPECT_EQ(unscale_channel(803, TEN_BITS.red), 200u);
    EXPECT_EQ(unscale_channel(201, TEN_BITS.blue), 50u);
    EXPECT_EQ(unscale_channel(4, FIVE_BITS.red), 33u);
    EXPECT_EQ(unscale_channel(2, THREE_THREE_TWO.red), 73u);
    EXPECT_EQ(unscale_channel(0xc8c0, 0xffff), 200u);
    EXPECT_EQ(unscale_channel(0, 0), 0u);
    for (const std::uint32_t mask : {0xffu, 0x3ff00000u, 0xffffu, 0x0003ff80u})
        for (int value = 0; value < 256; ++value) {
            const auto v = static_cast<std::uint8_t>(value);
            ASSERT_EQ(unscale_channel(scale_channel(v, mask), mask), v)
                << "mask 0x" << std::hex << mask << ", value " << std::dec << value;
        }
}

} // namespace
