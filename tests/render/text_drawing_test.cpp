// Line layout and glyph drawing, checked against DejaVu Sans Mono's own metrics.
#include "render/text_drawing.hpp"

#include <cstddef>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <string>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include "base/text_rules.hpp"
#include "render/glyphs.hpp"
#include "render/render_fixtures.hpp"
#include "support/image_compare.hpp"

namespace {

// Only the green channel is non-zero and it is full, so a drawn pixel's green value equals its
// coverage (255 * v / 255 = v). That is why CoverageIsTheRenderersOwn can build its expected image
// from {0, v, 0}.
constexpr Rgb GREEN {0, 255, 0};

// The font opened a second time, straight through FreeType, to work out where the layout rules
// put each glyph: from the bounds of the unhinted outline at the exact size, the advance in
// font units and the ascender.
class ReferenceFont {
  public:
    ReferenceFont() {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Face(library_, test_font_path().c_str(), 0, &face_), 0);
    }
    // The face goes before the library: FT_Done_FreeType also releases the faces still open on it,
    // so the reverse order would use a freed face.
    ~ReferenceFont() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    // A copy would hold the same two handles and release them a second time.
    ReferenceFont(const ReferenceFont&) = delete;
    ReferenceFont& operator=(const ReferenceFont&) = delete;

    // The placements of the layout rules: x = X + floor(pen + xmin),
    // y = Y + ascent + floor(-(ymin + height)), the pen advancing by the rounded-up advance.
    std::vector<GlyphPlacement> layout(std::string_view text, float px, float x, float y) {
        // FreeType takes sizes in 64ths of a point, and at 72 dpi a point is a pixel, so 13.5
        // becomes 864. The width of 0 means the same as the height.
        EXPECT_EQ(FT_Set_Char_Size(face_, 0, std::lround(px * 64.0f), 72, 72), 0);
        const float scale = px / static_cast<float>(face_->units_per_EM);
        const float ascent = std::ceil(static_cast<float>(face_->ascender) * scale);
        std::vector<GlyphPlacement> placements;
        float pen = 0.0f;
        // The loop has no step of its own: next_code_point moves pos past the bytes it decodes,
        // which may be several for one character.
        for (std::size_t pos = 0; pos < text.size();) {
            const char32_t code_point = next_code_point(text, pos);
            const FT_UInt glyph = FT_Get_Char_Index(face_, code_point);
            // Without hinting the outline keeps its fractional edges, and ignoring embedded
            // bitmaps makes sure that there is an outline to measure.
            EXPECT_EQ(FT_Load_Glyph(face_, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
            FT_BBox box;
            // The control box is in 64ths of a pixel and takes in the curves' control points, so
            // it can be larger than the curve itself.
            FT_Outline_Get_CBox(&face_->glyph->outline, &box);
            const float xmin = static_cast<float>(box.xMin) / 64.0f;
            const float ymin = static_cast<float>(box.yMin) / 64.0f;
            const float xmax = static_cast<float>(box.xMax) / 64.0f;
            const float ymax = static_cast<float>(box.yMax) / 64.0f;
            // Rounding outwards counts every pixel column the box touches: 0.75 to 7.25 gives 8 -
            // 0 = 8, though the box is only 6.5 wide. A space has an all-zero box and comes out 0
            // by 0.
            const auto width = static_cast<std::uint32_t>(std::ceil(xmax) - std::floor(xmin));
            const auto height = static_cast<std::uint32_t>(std::ceil(ymax) - std::floor(ymin));
            // The pen is always whole, so the floor acts on the outline's offset alone and any
            // fraction in x and y survives into the placement. Vertically the sum amounts to the
            // top edge: a ymax of 9.75 gives floor(-9.75) = -10, ten rows above the baseline at y
            // + ascent.
            placements.push_back({glyph, px, x + std::floor(pen + xmin),
                                  y + ascent + std::floor(-(ymin + (ymax - ymin))), width, height});
            // FT_LOAD_NO_SCALE makes FreeType return the advance in font units, which is why it is
            // multiplied by the scale below.
            FT_Fixed advance = 0;
            EXPECT_EQ(FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &advance), 0);
            // Rounding each advance, not the sum, keeps the pen whole: 1233 units at 13.5 pixels
            // are 8.13, so two zeros take 18 pixels and not 17.
            pen += std::ceil(static_cast<float>(advance) * scale);
        }
        return placements;
    }

    // Gives the same rounded-up advance as the pen step in layout, without loading an outline. A
    // character the font lacks maps to glyph 0 and gets that glyph's advance.
    float advance_pixels(char32_t code_point, float px) {
        FT_Fixed advance = 0;
        EXPECT_EQ(
            FT_Get_Advance(face_, FT_Get_Char_Index(face_, code_point), FT_LOAD_NO_SCALE, &advance),
            0);
        // The multiplication comes before the division here and after it in layout. With 2048
        // units per em, a power of two, dividing loses no precision, so both orders round up to
        // the same pixel.
        return std::ceil(static_cast<float>(advance) * px /
                         static_cast<float>(face_->units_per_EM));
    }

  private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// Starts as an impossible box, so the first inked pixel sets all four sides through min and max.
// An image without ink keeps right and bottom at -1 and pixels at 0.
struct Ink {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1; // inclusive
    int pixels = 0;
};

// Anything that is not pure black counts as ink, even the faintest smoothed edge, so this only
// makes sense for an image that was black before drawing.
Ink ink_of(const Framebuffer& framebuffer) {
    Ink ink;
    for (int y = 0; y < static_cast<int>(framebuffer.height); ++y) {
        for (int x = 0; x < static_cast<int>(framebuffer.width); ++x) {
            if (pixel_at(framebuffer, x, y) == Rgb {})
                continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
            ++ink.pixels;
        }
    }
    return ink;
}

// GoogleTest builds a new fixture for each test, so a glyph size set on the font in one test does
// not carry over to the next. The two fonts have separate FreeType faces, so sizing or loading a
// glyph in one leaves the other alone.
class TextDrawing : public testing::Test {
  protected:
    FontFace font = load_dejavu_mono();
    ReferenceFont reference;

    Framebuffer text(std::string_view line, float px, float x, float y, std::uint32_t size = 128) {
        Framebuffer framebuffer = Framebuffer::create(size, size, true);
        draw_text(framebuffer, font, line, px, x, y, GREEN);
        return framebuffer;
    }
    // The right argument is the edge just past the ink, not the last inked column: 100 makes the
    // text end in column 99.
    Framebuffer text_right(std::string_view line, float px, float right, float y) {
        Framebuffer framebuffer = Framebuffer::create(128, 128, true);
        draw_text_right(framebuffer, font, line, px, right, y, GREEN);
        return framebuffer;
    }
};

// The floats are compared exactly, not within a tolerance. Both sides must therefore round at the
// same steps, and one floor taken differently shows up as a whole pixel.
void expect_same_placements(std::span<const GlyphPlacement> actual,
                            std::span<const GlyphPlacement> expected) {
    // A length mismatch leaves this function before the loop could index past the shorter span. It
    // returns from the helper only, so the calling test goes on with its next line.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "glyph " << i);
        EXPECT_EQ(actual[i].glyph, expected[i].glyph);
        EXPECT_EQ(actual[i].px, expected[i].px);
        EXPECT_EQ(actual[i].x, expected[i].x);
        EXPECT_EQ(actual[i].y, expected[i].y);
        EXPECT_EQ(actual[i].width, expected[i].width);
        EXPECT_EQ(actual[i].height, expected[i].height);
    }
}

// Spaces give empty boxes, letters such as g and j reach below the baseline, and the last line
// ends in characters of two, two and three UTF-8 bytes.
const std::string_view LINES[] = {
    "NET enp0s3 wlan0 eth1 lo",   "DN 1023K UP 12M 0B 4.5G 99.9K",
    "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "0123456789 .,:;-_|/()[]{}",  "gjpqy|\xC3\xA9\xC3\x9F\xE2\x82\xAC"};

// Every glyph goes where the unhinted outline's bounds put it, at the dock's sizes and at others
// whose outlines fall on fractional pixels.
TEST_F(TextDrawing, PlacementFollowsTheOutlineAtEverySize) {
    struct Case {
        float px, x, y;
    };
    // The first three are one layout at scales 1, 1.5 and 2: 9, 5, 3 becomes 13.5, 7.5, 4.5 and
    // then 18, 10, 6. The others add a negative origin and further fractions.
    const Case cases[] = {{9.0f, 5.0f, 3.0f},     {13.5f, 7.5f, 4.5f}, {18.0f, 10.0f, 6.0f},
                          {13.5f, -3.25f, 51.0f}, {10.5f, 0.0f, 0.0f}, {27.0f, 1.5f, 2.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "px " << c.px);
        for (std::string_view line : LINES)
            expect_same_placements(layout_line(font, line, c.px, c.x, c.y).placements,
                                   reference.layout(line, c.px, c.x, c.y));
    }
}

// A glyph's coverage is what FreeType's own renderer makes of the outline: the same box from
// the same corner, the same bytes; the coverage a line keeps from its layout is what rendering
// its glyphs again gives; and drawing the line puts each glyph's coverage, green scaled by it,
// at its placement.
TEST_F(TextDrawing, CoverageIsTheRenderersOwn) {
    for (float px : {9.0f, 13.5f, 18.0f}) {
        for (std::string_view text : LINES) {
            SCOPED_TRACE(testing::Message() << "px " << px << " " << text);
            const LaidOutLine line = layout_line(font, text, px, 3.0f, 2.0f);
            ASSERT_TRUE(set_glyph_size(font, px));
            // Wide enough that nothing is clipped: the longest line has 29 characters of 11 pixels
            // at size 18, and so ends near column 322.
            Framebuffer expected = Framebuffer::create(512, 64, true);
            std::size_t kept = 0; // where the next glyph's coverage starts in the line's
            for (const GlyphPlacement& p : line.placements) {
                // Loading puts the glyph into the face's single slot, where the FreeType
                // comparison further down picks it up, so no other glyph may be loaded in between.
                const std::optional<GlyphBox> box = load_glyph(font, p.glyph);
                ASSERT_TRUE(box);
                EXPECT_EQ(box->width, p.width);
                EXPECT_EQ(box->height, p.height);
                // One byte per pixel with no padding between rows, so pixel (c, r) is at r * width
                // + c.
                std::vector<std::uint8_t> coverage(std::size_t {box->width} * box->height);
                ASSERT_TRUE(rasterize_glyph(font, *box, coverage));
                // Checked first because the comparison below reads that many bytes of the line's
                // coverage from kept onwards.
                ASSERT_LE(kept + coverage.size(), line.coverage.size());
                EXPECT_TRUE(std::equal(coverage.begin(), coverage.end(),
                                       line.coverage.begin() + static_cast<std::ptrdiff_t>(kept)))
                    << "glyph " << p.glyph;
                // The line stores its glyphs' coverage back to back in placement order: after a
                // glyph of 7 by 10 the next starts 70 bytes on, and an empty one adds nothing.
                kept += coverage.size();
                // Pixels without coverage are left out, so a neighbour's ink under an overlapping
                // box is not wiped. Passing the same column as both ends writes a single pixel.
                for (std::uint32_t r = 0; r < box->height; ++r)
                    for (std::uint32_t c = 0; c < box->width; ++c)
                        if (const std::uint8_t v = coverage[r * box->width + c]; v != 0)
                            fill_row(expected, static_cast<int>(p.y) + static_cast<int>(r),
                                     static_cast<int>(p.x) + static_cast<int>(c),
                                     static_cast<int>(p.x) + static_cast<int>(c), {0, v, 0});
                if (p.width == 0)
                    continue;
                const FT_GlyphSlot slot = font.face->glyph;
                // This turns the slot's outline into a bitmap in place, so it has to come after
                // rasterize_glyph has worked from the loaded glyph.
                ASSERT_EQ(FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL), 0);
                EXPECT_EQ(slot->bitmap_left, box->left);
                EXPECT_EQ(slot->bitmap_top, box->top);
                // The sizes must match before the rows are compared, since the loop takes its
                // bounds from the box and reads FreeType's buffer with them.
                ASSERT_EQ(slot->bitmap.width, box->width);
                ASSERT_EQ(slot->bitmap.rows, box->height);
                // Compared row by row because FreeType's pitch can be larger than the width, while
                // the coverage rows are packed.
                for (std::uint32_t r = 0; r < box->height; ++r)
                    ASSERT_TRUE(std::equal(coverage.begin() + r * box->width,
                                           coverage.begin() + (r + 1) * box->width,
                                           slot->bitmap.buffer + r * slot->bitmap.pitch))
                        << "glyph " << p.glyph << " row " << r;
            }
            // Coverage left over here would belong to no placement.
            EXPECT_EQ(kept, line.coverage.size());
            Framebuffer drawn = Framebuffer::create(512, 64, true);
            draw_line(drawn, line, GREEN);
            EXPECT_TRUE(same_image(expected, drawn));
        }
    }
}

TEST_F(TextDrawing, InkLandsAtThePlacement) {
    for (float px : {9.0f, 13.5f, 18.0f}) {
        for (std::string_view glyph : {"H", "E", "L"}) {
            SCOPED_TRACE(testing::Message() << "px " << px << " " << glyph);
            const GlyphPlacement p = reference.layout(glyph, px, 10.75f, 3.5f).front();
            const Ink ink = ink_of(text(glyph, px, 10.75f, 3.5f));
            EXPECT_EQ(ink.left, static_cast<int>(p.x));
            EXPECT_EQ(ink.top, static_cast<int>(p.y));
            // The ink's bounds are inclusive, hence the - 1: a box 7 wide from column 11 ends in
            // column 17.
            EXPECT_EQ(ink.right, static_cast<int>(p.x) + static_cast<int>(p.width) - 1);
            EXPECT_EQ(ink.bottom, static_cast<int>(p.y) + static_cast<int>(p.height) - 1);
        }
    }
}

// 13.5 pixels is its own size, neither 13 nor 14 drawn under another name.
TEST_F(TextDrawing, FractionalSizesAreDrawnAtThatSize) {
    const Framebuffer between = text("NET 1023K", 13.5f, 2.0f, 2.0f);
    EXPECT_FALSE(same_image(text("NET 1023K", 13.0f, 2.0f, 2.0f), between));
    EXPECT_FALSE(same_image(text("NET 1023K", 14.0f, 2.0f, 2.0f), between));
    // Both glyphs are the same, so their left offsets cancel out and the difference between the
    // placements is the pen step alone.
    const LaidOutLine zeros = layout_line(font, "00", 13.5f, 0.0f, 0.0f);
    EXPECT_EQ(zeros.placements[1].x - zeros.placements[0].x,
              std::ceil(1233.0f * 13.5f / 2048.0f)); // 9, not 8
}

TEST_F(TextDrawing, MissingCharactersShowTheMissingGlyph) {
    // The three escaped bytes form one character and the escape ends at H, which is no hex digit,
    // so the line holds two characters.
    const std::string line = "\xE4\xB8\x80H"; // U+4E00, which DejaVu Sans Mono lacks
    const std::pmr::vector<GlyphPlacement> placements =
        layout_line(font, line, 18.0f, 4.0f, 4.0f).placements;
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0].glyph, 0u);
    EXPECT_GT(placements[0].width * placements[0].height, 0u);
    EXPECT_GT(ink_of(text("\xE4\xB8\x80", 18.0f, 4.0f, 4.0f)).pixels, 0);
    // The next glyph starts one rounded-up advance of glyph 0 further on.
    const GlyphPlacement h = reference.layout("H", 18.0f, 4.0f, 4.0f).front();
    // An H laid out alone has its pen at 0, so subtracting its x removes the origin and the
    // letter's own offset and leaves the advance of the glyph before it.
    EXPECT_EQ(placements[1].x - h.x, reference.advance_pixels(U'\u4E00', 18.0f));
}

TEST_F(TextDrawing, ControlCharactersTakeNoRoomAndDrawNothing) {
    const Framebuffer plain = text("DN12", 18.0f, 4.0f, 4.0f);
    // The last string is split because a hex escape takes every hex digit that follows: written
    // together, \x1f12 would be read as one character.
    for (std::string_view line : {"DN\t12", "\nDN12\x7f",
                                  "D\x01N\x1f"
                                  "12"}) {
        EXPECT_TRUE(same_image(plain, text(line, 18.0f, 4.0f, 4.0f)));
    }
    const std::pmr::vector<GlyphPlacement> placements =
        layout_line(font, "D\tN", 18.0f, 4.0f, 4.0f).placements;
    // A control character keeps its place in the list, with an empty box and no advance, so
    // placements still match the characters one to one.
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[1].width, 0u);
    EXPECT_EQ(placements[1].height, 0u);
    EXPECT_EQ(placements[1].x, 4.0f + reference.advance_pixels(U'D', 18.0f));
}

TEST_F(TextDrawing, NothingToDrawLeavesTheImageBlack) {
    const Framebuffer black = Framebuffer::create(128, 128, true);
    EXPECT_TRUE(layout_line(font, "", 18.0f, 0.0f, 0.0f).placements.empty());
    EXPECT_TRUE(same_image(black, text("", 18.0f, 4.0f, 4.0f)));
    EXPECT_TRUE(same_image(black, text_right("", 18.0f, 100.0f, 4.0f)));
    // Unlike the empty line, spaces do have placements, but their boxes are empty.
    EXPECT_TRUE(same_image(black, text("   ", 18.0f, 4.0f, 4.0f)));
    // Sizes that cannot be drawn must leave the image untouched, not throw or fall back to another
    // size.
    for (float px : {0.0f, -9.0f, std::nanf(""), std::numeric_limits<float>::infinity()})
        EXPECT_TRUE(same_image(black, text("NET", px, 4.0f, 4.0f))) << px;
}

TEST_F(TextDrawing, RightAlignmentEndsAtTheLastGlyphsInk) {
    for (float px : {9.0f, 13.5f, 18.0f}) {
        SCOPED_TRACE(testing::Message() << "px " << px);
        const Ink ink = ink_of(text_right("1023K", px, 100.0f, 4.0f));
        EXPECT_EQ(ink.right, 99);
        // A trailing space is where the measure ends: the text stops one advance short.
        const float advance = reference.advance_pixels(U'1', px);
        // The space has no ink and no width, so the measure ends where its pen stands, after two
        // advances. At 18 pixels these are 11 each and the text starts at 100 - 22 = 78.
        EXPECT_TRUE(same_image(text("12", px, 100.0f - 2.0f * advance, 4.0f),
                               text_right("12 ", px, 100.0f, 4.0f)));
    }
    // The layout rules apply at the right-aligned origin too, fractions included.
    const std::vector<GlyphPlacement> at_zero = reference.layout("0B", 13.5f, 0.0f, 28.5f);
    // Laid out from 0, the last box's right end is the width of the text. If it were 17, the
    // origin would be 88.5 - 17 = 71.5, and that half pixel has to reach the layout unrounded.
    const float origin = 88.5f - (at_zero.back().x + static_cast<float>(at_zero.back().width));
    EXPECT_TRUE(
        same_image(text("0B", 13.5f, origin, 28.5f), text_right("0B", 13.5f, 88.5f, 28.5f)));
}

TEST_F(TextDrawing, CoordinatesAreTruncatedTowardsZero) {
    // Overwrites the placement after layout so that draw_line's own conversion to whole pixels is
    // tested, without the floor the layout applies.
    auto draw_at = [&](float x, float y) {
        Framebuffer framebuffer = Framebuffer::create(32, 32, true);
        LaidOutLine line = layout_line(font, "H", 18.0f, 0.0f, 0.0f);
        line.placements.front().x = x;
        line.placements.front().y = y;
        draw_line(framebuffer, line, GREEN);
        return framebuffer;
    };
    const Framebuffer origin = draw_at(0.0f, 0.0f);
    // Rounding down would put -0.5 at -1 and lose a column and a row; truncation gives 0. A NaN
    // coordinate is drawn at 0 too.
    EXPECT_TRUE(same_image(origin, draw_at(-0.5f, -0.5f)));
    EXPECT_TRUE(same_image(origin, draw_at(0.99f, 0.99f)));
    EXPECT_TRUE(same_image(origin, draw_at(std::nanf(""), std::nanf(""))));
    EXPECT_EQ(ink_of(draw_at(-1.0f, 0.0f)).left, 0);
    // One column has fallen off the left edge, so the ink still starts at 0 but there is less of
    // it.
    EXPECT_LT(ink_of(draw_at(-1.0f, 0.0f)).pixels, ink_of(origin).pixels);
    const Framebuffer black = Framebuffer::create(32, 32, true);
    // The first two lie outside the range of int; the others are the largest float below 2^31 and
    // the lowest int itself. None may wrap round into the image.
    for (float far : {1e10f, -1e10f, 2147483520.0f, -2147483648.0f})
        EXPECT_TRUE(same_image(black, draw_at(far, far))) << far;
}

// Only covered pixels are written, each as the colour scaled by its coverage; the rest of the
// image, whatever it held, stays as it was.
TEST_F(TextDrawing, OnlyCoveredPixelsAreWritten) {
    const GlyphPlacement o = reference.layout("o", 18.0f, 3.0f, 2.0f).front();
    Framebuffer framebuffer = Framebuffer::create(32, 32, true);
    // A background that is not black shows up both a pixel wrongly cleared and one blended with
    // what was there.
    std::fill(framebuffer.pixels.begin(), framebuffer.pixels.end(), std::uint8_t {77});
    const Framebuffer before = framebuffer;
    // Three different channels catch a swapped or wrongly scaled one: a coverage of 128 gives 128,
    // 50 and 5, each rounded down.
    draw_text(framebuffer, font, "o", 18.0f, 3.0f, 2.0f, {255, 100, 10});
    ASSERT_TRUE(set_glyph_size(font, 18.0f));
    const std::optional<GlyphBox> box = load_glyph(font, o.glyph);
    ASSERT_TRUE(box);
    std::vector<std::uint8_t> coverage(std::size_t {box->width} * box->height);
    ASSERT_TRUE(rasterize_glyph(font, *box, coverage));
    int zero_coverage_inside = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Turns the image position into one inside the glyph's box; a pixel outside it has no
            // coverage and must still hold the background.
            const int c = x - static_cast<int>(o.x);
            const int r = y - static_cast<int>(o.y);
            const bool inside = c >= 0 && r >= 0 && c < static_cast<int>(box->width) &&
                                r < static_cast<int>(box->height);
            const int v = inside ? coverage[static_cast<std::size_t>(r) * box->width +
                                            static_cast<std::size_t>(c)]
                                 : 0;
            zero_coverage_inside += inside && v == 0;
            const Rgb expected = v == 0 ? pixel_at(before, x, y)
                                        : Rgb {static_cast<std::uint8_t>(255 * v / 255),
                                               static_cast<std::uint8_t>(100 * v / 255),
                                               static_cast<std::uint8_t>(10 * v / 255)};
            ASSERT_EQ(pixel_at(framebuffer, x, y), expected) << x << ", " << y;
        }
    }
    EXPECT_GT(zero_coverage_inside, 0); // the hole of the o
}

TEST_F(TextDrawing, TextPastTheEdgeIsClippedPixelByPixel) {
    const Framebuffer small = text("1023K", 18.0f, 40.0f, 50.0f, 64);
    const Framebuffer large = text("1023K", 18.0f, 40.0f, 50.0f, 128);
    // Makes sure the text really crosses the small image's right and bottom edges, or the
    // comparison below would prove nothing about clipping.
    EXPECT_GT(ink_of(large).right, 63);
    EXPECT_GT(ink_of(large).bottom, 63);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(pixel_at(small, x, y), pixel_at(large, x, y)) << x << ", " << y;
    // The first W lies left of the image and the second starts near -9.5 and crosses the edge, so
    // ink in column 0 and row 0 shows that a partly hidden glyph is cut and not dropped.
    const Framebuffer left_top = text("WWW", 18.0f, -20.5f, -7.0f, 64);
    EXPECT_EQ(ink_of(left_top).left, 0);
    EXPECT_EQ(ink_of(left_top).top, 0);
}

// No installed font has a glyph one pixel wide at the dock's sizes. The fuzzing seed font's box
// (glyph 1: 50 to 550 by 0 to 700 of 1000 units) is one at 1.8 pixels: a column of two rows,
// drawn as FreeType's own renderer draws it, not skipped like an empty box.
TEST(OnePixelWideGlyph, IsDrawn) {
    FontFace font = load_font_at(boxes_font_path());
    ASSERT_TRUE(set_glyph_size(font, 1.8f));
    const std::optional<GlyphBox> box = load_glyph(font, 1);
    ASSERT_TRUE(box);
    // At 1.8 pixels the box runs from 0.09 to 0.99 across and from 0 to 1.26 up, which touches one
    // column and two rows.
    ASSERT_EQ(box->width, 1u);
    ASSERT_EQ(box->height, 2u);
    std::vector<std::uint8_t> coverage(2);
    ASSERT_TRUE(rasterize_glyph(font, *box, coverage));
    // Rows run from the top, so index 1 is the bottom one. It is covered over its full height and
    // 0.9 of its width, about 230 of 255, while the top row is covered over only about a quarter
    // of its height.
    EXPECT_GT(coverage[1], 200) << "the bottom row is nearly all ink";
    const FT_GlyphSlot slot = font.face->glyph;
    ASSERT_EQ(FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL), 0);
    ASSERT_EQ(slot->bitmap.width, 1u);
    ASSERT_EQ(slot->bitmap.rows, 2u);
    EXPECT_EQ(coverage[0], slot->bitmap.buffer[0]);
    // The second row starts one pitch into the buffer, which need not be one byte even though the
    // bitmap is one pixel wide.
    EXPECT_EQ(coverage[1], slot->bitmap.buffer[slot->bitmap.pitch]);
}

} // namespace
