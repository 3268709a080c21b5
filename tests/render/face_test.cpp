// The dock face: bevel palettes, separator, colours by rate, the name cut and the design grid.
#include "render/face.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/render_fixtures.hpp"
#include "render/text_drawing.hpp"
#include "support/image_compare.hpp"

namespace {

// The two colours of one bevel ring: one for its top row and left column, the other for its bottom
// row and right column. A ring's distance from the image edge is its index in a palette.
struct BevelRow {
    Rgb top_left;
    Rgb bottom_right;
};

// Index 0 is the outermost ring. Going inwards the dark side lightens and the light side darkens,
// here 30 to 55 against 160 to 120, so a palette applied in reverse order fails.
constexpr BevelRow DEFAULT_BEVEL[4] = {{{30, 30, 30}, {160, 160, 160}},
                                       {{38, 38, 38}, {146, 146, 146}},
                                       {{46, 46, 46}, {133, 133, 133}},
                                       {{55, 55, 55}, {120, 120, 120}}};
constexpr BevelRow ZENBURN_BEVEL[4] = {{{35, 32, 28}, {160, 145, 125}},
                                       {{43, 39, 34}, {150, 136, 116}},
                                       {{51, 47, 41}, {140, 127, 108}},
                                       {{60, 55, 48}, {130, 118, 100}}};

// GoogleTest builds a new fixture object for each test, so each one loads its own font and no
// state passes between tests.
class FaceTest : public testing::Test {
  protected:
    FontFace font = load_dejavu_mono();

    // The rates go straight into the sampler's fields, so a test picks exact speeds without any
    // measuring. Byte order changes how pixels are stored, not the colours that pixel_at reports.
    Framebuffer face(std::uint32_t size, const LiveSettings& settings, const std::string& interface,
                     double rx, double tx, bool lsb_first = true) {
        Framebuffer framebuffer = Framebuffer::create(size, size, lsb_first);
        RateSampler sampler;
        sampler.interface = interface;
        sampler.rx_rate = rx;
        sampler.tx_rate = tx;
        draw_face(framebuffer, font, settings, sampler);
        return framebuffer;
    }
};

// Only the theme name is set; the text colours keep their defaults, which leaves the name as the
// sole input to the bevel choice.
LiveSettings with_theme(std::optional<std::string> theme) {
    LiveSettings settings;
    settings.theme = std::move(theme);
    return settings;
}

// Ring k's bottom row and right column are drawn after its top row and left column, so only
// the top-left corner keeps the top-left colour.
void expect_bevel(const Framebuffer& framebuffer, const BevelRow (&palette)[4]) {
    const int w = static_cast<int>(framebuffer.width);
    const int h = static_cast<int>(framebuffer.height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The distance to the nearest edge is the ring number: in a 64-pixel image (2, 10)
            // gives min(2, 10, 61, 53) = 2. From 4 inwards lies the face's content, which is not
            // checked here.
            const int ring = std::min({x, y, w - 1 - x, h - 1 - y});
            if (ring >= 4)
                continue;
            const bool bottom_right = y == h - 1 - ring || x == w - 1 - ring;
            const Rgb expected = bottom_right ? palette[ring].bottom_right : palette[ring].top_left;
            // A failed ASSERT returns from this helper only, so one wrong bevel reports its first
            // bad pixel and the caller goes on to the next case.
            ASSERT_EQ(pixel_at(framebuffer, x, y), expected) << "at " << x << ", " << y;
        }
    }
}

TEST_F(FaceTest, BevelPaletteFollowsTheThemeName) {
    struct Case {
        std::optional<std::string> theme;
        const BevelRow (&palette)[4];
    };
    // The whole name must match, ignoring case: "ZenBurn" selects the palette, while an added
    // digit or an inner space falls back to the default.
    const Case cases[] = {
        {std::nullopt, DEFAULT_BEVEL}, {"zenburn", ZENBURN_BEVEL},  {"ZenBurn", ZENBURN_BEVEL},
        {"zenburn2", DEFAULT_BEVEL},   {"zen burn", DEFAULT_BEVEL}, {"", DEFAULT_BEVEL},
    };
    for (std::uint32_t size : {64u, 96u, 128u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "size " << size << " theme " << c.theme.value_or("(none)"));
            // A long name and fast speeds reach as far towards the frame as texts can.
            expect_bevel(face(size, with_theme(c.theme), "WWWWWW", 1048575.0, 1e15, false),
                         c.palette);
        }
    }
}

TEST_F(FaceTest, SeparatorIsOneDimRowBetweenTheMargins) {
    struct Case {
        std::uint32_t size;
        int row;
        int first;
        int last;
    };
    // The first and last columns are both inclusive and leave equal margins: at 96, columns 0 to 5
    // and 90 to 95 lie outside 6 to 89.
    const Case cases[] = {{64, 13, 4, 59}, {96, 19, 6, 89}, {128, 26, 8, 119}};
    LiveSettings settings;
    settings.dim_color = {10, 20, 30};
    for (const Case& c : cases) {
        const Framebuffer framebuffer = face(c.size, settings, "eth0", 0.0, 0.0);
        // The outer four columns belong to the bevel and are skipped. At 64 the separator fills
        // all that remains; at 96 columns 4, 5, 90 and 91 must stay black.
        for (int x = 4; x < static_cast<int>(c.size) - 4; ++x) {
            const Rgb expected = x >= c.first && x <= c.last ? settings.dim_color : Rgb {};
            EXPECT_EQ(pixel_at(framebuffer, x, c.row), expected)
                << "size " << c.size << " column " << x;
        }
    }
}

// Every element at the positions of the design grid for each size, in its colour, drawn in
// order: the face must equal this picture assembled from the drawing primitives.
TEST_F(FaceTest, ElementsSitOnTheDesignGrid) {
    struct Case {
        std::uint32_t size;
        float px, left, right, title_top;
        int separator_row, separator_first, separator_last;
        float down_top, up_top;
    };
    // The positions grow with size / 64: the text size 9 becomes 13.5 and then 18. The separator
    // needs a whole row, so 13 * 1.5 = 19.5 is cut to 19.
    const Case cases[] = {
        {64, 9.0f, 5.0f, 59.0f, 3.0f, 13, 4, 59, 19.0f, 34.0f},
        {96, 13.5f, 7.5f, 88.5f, 4.5f, 19, 6, 89, 28.5f, 51.0f},
        {128, 18.0f, 10.0f, 118.0f, 6.0f, 26, 8, 119, 38.0f, 68.0f},
    };
    LiveSettings settings;
    // The two colours differ in every channel, so an element drawn in the wrong one cannot match.
    settings.color = {250, 120, 10};
    settings.dim_color = {40, 90, 200};
    const Rgb main = settings.color;
    const Rgb dim = settings.dim_color;
    struct Rates {
        double rx, tx;
        std::string rx_text, tx_text;
        Rgb rx_color, tx_color;
    };
    // The colour follows the rate rather than the digit shown: 0.4 is dim, but 0.5 reads "0B" in
    // the main colour. 1048575 / 1024 is just under 1024 and is cut to "1023K", not rounded up.
    // NaN is shown like no traffic.
    const Rates rates[] = {
        {0.0, 0.0, "0", "0", dim, dim},
        {0.4, 0.5, "0", "0B", dim, main},
        {1048575.0, std::nan(""), "1023K", "0", main, dim},
    };
    for (const Case& c : cases) {
        for (const Rates& r : rates) {
            SCOPED_TRACE(testing::Message() << "size " << c.size << " rx " << r.rx);
            Framebuffer expected = Framebuffer::create(c.size, c.size, true);
            draw_text(expected, font, "NET", c.px, c.left, c.title_top, main);
            draw_text_right(expected, font, "enp0s3", c.px, c.right, c.title_top, dim);
            fill_row(expected, c.separator_row, c.separator_first, c.separator_last, dim);
            draw_text(expected, font, "DN", c.px, c.left, c.down_top, dim);
            draw_text_right(expected, font, r.rx_text, c.px, c.right, c.down_top, r.rx_color);
            draw_text(expected, font, "UP", c.px, c.left, c.up_top, dim);
            draw_text_right(expected, font, r.tx_text, c.px, c.right, c.up_top, r.tx_color);
            const int last = static_cast<int>(c.size) - 1;
            // The rings go on after the texts and cover whatever reaches into the outer four
            // pixels. At 64, ring 3 spans 3 to 60 both ways.
            for (int k = 0; k < 4; ++k) {
                fill_row(expected, k, k, last - k, DEFAULT_BEVEL[k].top_left);
                fill_column(expected, k, k, last - k, DEFAULT_BEVEL[k].top_left);
                fill_row(expected, last - k, k, last - k, DEFAULT_BEVEL[k].bottom_right);
                fill_column(expected, last - k, k, last - k, DEFAULT_BEVEL[k].bottom_right);
            }
            const Framebuffer actual = face(c.size, settings, "enp0s3", r.rx, r.tx);
            EXPECT_TRUE(same_image(expected, actual));
        }
    }
}

TEST_F(FaceTest, InterfaceNameIsCutToSixBytesOnACharacterBoundary) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // The limit counts bytes, not characters, so a name with multi-byte characters may end up
    // shorter than six bytes.
    const Case cases[] = {
        {"enp0s31f6", "enp0s3"},
        {"wlan0", "wlan0"},
        {"abcde\xC3\xA9", "abcde"},                    // é would straddle byte 6
        {"ab\xE2\x82\xAC\xC3\xA9x", "ab\xE2\x82\xAC"}, // € fits, é would not
    };
    // The cut is seen only through the drawing: the full name and its expected short form must
    // give identical faces.
    for (const Case& c : cases) {
        const Framebuffer cut = face(96, LiveSettings {}, c.name, 0.0, 0.0);
        const Framebuffer shown = face(96, LiveSettings {}, c.shown, 0.0, 0.0);
        EXPECT_TRUE(same_image(shown, cut)) << c.name;
    }
    // This keeps the comparisons above meaningful: were the name, or just its sixth byte, not
    // drawn at all, they could pass without any correct cut.
    EXPECT_FALSE(same_image(face(96, LiveSettings {}, "enp0s3", 0.0, 0.0),
                            face(96, LiveSettings {}, "enp0s", 0.0, 0.0)));
}

} // namespace
