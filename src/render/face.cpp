// The dock face: texts at positions of a 128-pixel design grid, the separator, the bevel.
#include "render/face.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text_rules.hpp"
#include "netstat/speed_text.hpp"
#include "render/text_drawing.hpp"

namespace {

// Positions and text sizes in draw_face are written in this grid and multiplied by height / 128.
constexpr float DESIGN_SIZE = 128.0f;
constexpr std::size_t MAX_NAME_BYTES = 6;
// Counted in real pixels, not design units, so the frame is 4 pixels thick at any size.
// blend_channel divides by 3, the index of the last ring, and has to change along with this
// number.
constexpr int BEVEL_RINGS = 4;

struct BevelRing {
    Rgb top_left;
    Rgb bottom_right;
};

// Ring 0 gives the outer value exactly and ring 3 the inner one; the rings between are
// interpolated and rounded down. From 200 to 100, ring 1 is 200 - 33.3, stored as 166. The
// arithmetic is in float because inner may be smaller than outer, and the result stays within 0 to
// 255 only for rings 0 to 3.
std::uint8_t blend_channel(std::uint8_t outer, std::uint8_t inner, int ring) {
    const float step = static_cast<float>(ring) / 3.0f;
    const float value =
        static_cast<float>(outer) + (static_cast<float>(inner) - static_cast<float>(outer)) * step;
    return static_cast<std::uint8_t>(value);
}

Rgb blend(Rgb outer, Rgb inner, int ring) {
    return {blend_channel(outer.red, inner.red, ring),
            blend_channel(outer.green, inner.green, ring),
            blend_channel(outer.blue, inner.blue, ring)};
}

BevelRing bevel_ring(const BevelColors& ends, int ring) {
    return {blend(ends.top_left_outer, ends.top_left_inner, ring),
            blend(ends.bottom_right_outer, ends.bottom_right_inner, ring)};
}

// Drawn last, so the frame stays whole even where a long text reaches into it.
void draw_bevel(Framebuffer& framebuffer, const BevelColors& bevel) {
    const int right = static_cast<int>(framebuffer.width) - 1;
    const int bottom = static_cast<int>(framebuffer.height) - 1;
    for (int k = 0; k < BEVEL_RINGS; ++k) {
        const BevelRing ring = bevel_ring(bevel, k);
        fill_row(framebuffer, k, k, right - k, ring.top_left);
        fill_column(framebuffer, k, k, bottom - k, ring.top_left);
        // The bottom and right edges come after the top and left ones, so the two corners they
        // share, top right and bottom left, take the bottom_right colour.
        fill_row(framebuffer, bottom - k, k, right - k, ring.bottom_right);
        fill_column(framebuffer, right - k, k, bottom - k, ring.bottom_right);
    }
}

// Any traffic at all shows in the main colour; "0" (below half a byte per second, or NaN)
// stays dim.
Rgb rate_color(double rate, const LiveSettings& settings) {
    // The limit is the one below which format_speed writes "0"; the two must change together, or
    // colour and text would disagree.
    return rate >= 0.5 ? settings.color : settings.dim_color;
}

} // namespace

void draw_face(Framebuffer& framebuffer, const FontFace& font, const LiveSettings& settings,
               const RateSampler& sampler) {
    // The height alone sets the scale; a wider image only moves the right edge. At height 64, s is
    // 0.5, the margin 4, the text size 9 and the left text edge 5.
    const float s = static_cast<float>(framebuffer.height) / DESIGN_SIZE;
    const int margin = static_cast<int>(8.0f * s);
    const float px = 18.0f * s;
    const float left = 2.0f * s + static_cast<float>(margin);
    const float right =
        static_cast<float>(framebuffer.width) - static_cast<float>(margin) - 2.0f * s;

    // Needed before any text: drawing a glyph leaves the pixels it does not cover untouched, so
    // the previous speeds would show through.
    clear(framebuffer);
    draw_text(framebuffer, font, "NET", px, left, 6.0f * s, settings.color);
    draw_text_right(framebuffer, font, utf8_prefix(sampler.interface, MAX_NAME_BYTES), px, right,
                    6.0f * s, settings.dim_color);
    // fill_row includes its last column, hence the - 1: at 128 by 128 the line covers columns 8 to
    // 119, leaving 8 pixels free on either side.
    fill_row(framebuffer, static_cast<int>(26.0f * s), margin,
             static_cast<int>(framebuffer.width) - margin - 1, settings.dim_color);
    draw_text(framebuffer, font, "DN", px, left, 38.0f * s, settings.dim_color);
    draw_text_right(framebuffer, font, format_speed(sampler.rx_rate), px, right, 38.0f * s,
                    rate_color(sampler.rx_rate, settings));
    draw_text(framebuffer, font, "UP", px, left, 68.0f * s, settings.dim_color);
    draw_text_right(framebuffer, font, format_speed(sampler.tx_rate), px, right, 68.0f * s,
                    rate_color(sampler.tx_rate, settings));
    draw_bevel(framebuffer, theme_or_default(settings.theme).bevel);
}
