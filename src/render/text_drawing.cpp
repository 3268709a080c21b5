// Line layout from the font's metrics, and coverage bitmaps turned into pixels.
#include "render/text_drawing.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

#include "base/text_rules.hpp"
#include "render/glyphs.hpp"

namespace {

// Room on the stack for one line of the dock's texts (up to six glyphs of at most 18 pixels,
// each a few hundred bytes of coverage), so that a redraw takes nothing from the heap. Longer
// lines and larger sizes spill over into the heap.
constexpr std::size_t LINE_STORAGE_BYTES = 4096;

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

// Appends the coverage of the glyph loaded last, exactly width * height bytes of its box; false
// (and nothing appended) when it cannot be rasterized.
bool keep_coverage(const FontFace& font, const GlyphBox& box,
                   std::pmr::vector<std::uint8_t>& coverage) {
    const std::size_t start = coverage.size();
    coverage.resize(start + std::size_t {box.width} * box.height, 0);
    if (rasterize_glyph(font, box, std::span(coverage).subspan(start)))
        return true;
    coverage.resize(start);
    return false;
}

// The placement's width * height bytes of coverage, row by row, drawn with their top-left
// corner at the placement, truncated towards zero.
void draw_coverage(Framebuffer& framebuffer, const GlyphPlacement& placement,
                   const std::uint8_t* coverage, Rgb color) {
    const std::int64_t x0 = truncate_coordinate(placement.x);
    const std::int64_t y0 = truncate_coordinate(placement.y);
    for (std::uint32_t r = 0; r < placement.height; ++r)
        put_coverage_row(framebuffer, x0, y0 + r,
                         {coverage + std::size_t {r} * placement.width, placement.width}, color);
}

} // namespace

LaidOutLine layout_line(const FontFace& font, std::string_view text, float px, float x, float y,
                        std::pmr::memory_resource* memory) {
    LaidOutLine line(memory);
    line.placements.reserve(text.size());
    const float scale = px / units_per_em(font);
    const float ascent = std::max(0.0f, std::ceil(ascender_units(font) * scale));
    const bool drawable = set_glyph_size(font, px);
    // The pen only ever moves by whole pixels, so floor(pen + xmin) is pen + floor(xmin), which
    // is the bitmap's own left offset.
    float pen = 0.0f;
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t code_point = next_code_point(text, pos);
        if (is_control(code_point)) {
            line.placements.push_back({0, px, x + pen, y + ascent, 0, 0});
            continue;
        }
        const FT_UInt glyph = glyph_index(font, code_point);
        const std::optional<GlyphBox> box = drawable ? load_glyph(font, glyph) : std::nullopt;
        if (box && keep_coverage(font, *box, line.coverage)) {
            line.placements.push_back({glyph, px, x + (pen + static_cast<float>(box->left)),
                                       y + ascent + static_cast<float>(-box->top), box->width,
                                       box->height});
        } else {
            line.placements.push_back({glyph, px, x + pen, y + ascent, 0, 0});
        }
        pen += std::ceil(advance_units(font, glyph) * scale);
    }
    return line;
}

void draw_line(Framebuffer& framebuffer, const LaidOutLine& line, Rgb color) {
    std::size_t offset = 0;
    for (const GlyphPlacement& placement : line.placements) {
        draw_coverage(framebuffer, placement, line.coverage.data() + offset, color);
        offset += std::size_t {placement.width} * placement.height;
    }
}

void draw_text(Framebuffer& framebuffer, const FontFace& font, std::string_view text, float px,
               float x, float y, Rgb color) {
    std::array<std::byte, LINE_STORAGE_BYTES> storage;
    std::pmr::monotonic_buffer_resource memory(storage.data(), storage.size());
    draw_line(framebuffer, layout_line(font, text, px, x, y, &memory), color);
}

void draw_text_right(Framebuffer& framebuffer, const FontFace& font, std::string_view text,
                     float px, float right, float y, Rgb color) {
    std::array<std::byte, LINE_STORAGE_BYTES> storage;
    std::pmr::monotonic_buffer_resource memory(storage.data(), storage.size());
    LaidOutLine line = layout_line(font, text, px, 0.0f, y, &memory);
    const float extent =
        line.placements.empty()
            ? 0.0f
            : line.placements.back().x + static_cast<float>(line.placements.back().width);
    // A line laid out at origin X differs from the one at origin 0 only by X added to every
    // whole-pixel x, so shifting gives exactly the same floats as laying out again.
    const float origin = right - extent;
    for (GlyphPlacement& placement : line.placements)
        placement.x = origin + placement.x;
    draw_line(framebuffer, line, color);
}
