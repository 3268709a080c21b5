// Line layout from the font's metrics, and coverage bitmaps turned into pixels.
#include "render/text_drawing.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "render/glyphs.hpp"
#include "text/text_rules.hpp"

namespace {

bool is_control(char32_t code_point) {
    return code_point < 0x20 || code_point == 0x7f;
}

// Truncation towards zero, saturating at the ends of the 32-bit range; NaN becomes 0.
std::int64_t truncate_coordinate(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<std::int64_t>(value);
}

} // namespace

std::vector<GlyphPlacement> layout_line(const FontFace& font, std::string_view text, float px,
                                        float x, float y) {
    const float scale = px / units_per_em(font);
    const float ascent = std::max(0.0f, std::ceil(ascender_units(font) * scale));
    std::vector<GlyphPlacement> placements;
    // The pen only ever moves by whole pixels, so floor(pen + xmin) is pen + floor(xmin), which
    // is the bitmap's own left offset.
    float pen = 0.0f;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t code_point = next_code_point(text, pos);
        if (is_control(code_point)) {
            placements.push_back({0, px, x + pen, y + ascent, 0, 0});
            continue;
        }
        const FT_UInt glyph = glyph_index(font, code_point);
        if (const std::optional<GlyphBox> box = glyph_box(font, glyph, px)) {
            placements.push_back({glyph, px, x + (pen + static_cast<float>(box->left)),
                                  y + ascent + static_cast<float>(-box->top), box->width,
                                  box->height});
        } else {
            placements.push_back({glyph, px, x + pen, y + ascent, 0, 0});
        }
        pen += std::ceil(advance_units(font, glyph) * scale);
    }
    return placements;
}

void draw_glyphs(Framebuffer& framebuffer, const FontFace& font,
                 std::span<const GlyphPlacement> placements, Rgb color) {
    for (const GlyphPlacement& placement : placements) {
        if (placement.width == 0 || placement.height == 0)
            continue;
        const std::optional<GlyphBitmap> bitmap = render_glyph(font, placement.glyph, placement.px);
        if (!bitmap)
            continue;
        const std::int64_t x0 = truncate_coordinate(placement.x);
        const std::int64_t y0 = truncate_coordinate(placement.y);
        const std::uint32_t rows = std::min(placement.height, bitmap->height);
        const std::uint32_t columns = std::min(placement.width, bitmap->width);
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint8_t* row = bitmap->rows + std::size_t{r} * bitmap->pitch;
            for (std::uint32_t c = 0; c < columns; ++c) {
                const std::uint8_t coverage = row[c];
                const std::int64_t x = x0 + c;
                const std::int64_t y = y0 + r;
                if (coverage == 0 || x > INT_MAX || y > INT_MAX)
                    continue;
                put_pixel(framebuffer, static_cast<int>(x), static_cast<int>(y), color,
                          static_cast<float>(coverage) / 255.0f);
            }
        }
    }
}

void draw_text(Framebuffer& framebuffer, const FontFace& font, std::string_view text, float px,
               float x, float y, Rgb color) {
    draw_glyphs(framebuffer, font, layout_line(font, text, px, x, y), color);
}

void draw_text_right(Framebuffer& framebuffer, const FontFace& font, std::string_view text,
                     float px, float right, float y, Rgb color) {
    std::vector<GlyphPlacement> placements = layout_line(font, text, px, 0.0f, y);
    const float extent = placements.empty()
                             ? 0.0f
                             : placements.back().x + static_cast<float>(placements.back().width);
    // A line laid out at origin X differs from the one at origin 0 only by X added to every
    // whole-pixel x, so shifting gives exactly the same floats as laying out again.
    const float origin = right - extent;
    for (GlyphPlacement& placement : placements)
        placement.x = origin + placement.x;
    draw_glyphs(framebuffer, font, placements, color);
}
