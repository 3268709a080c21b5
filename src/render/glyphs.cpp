// Glyph queries on the FreeType face; every FreeType call is checked here.
#include "render/glyphs.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <memory>

#include FT_ADVANCES_H
#include FT_OUTLINE_H

namespace {

// FreeType keeps the pixels per em in 16 bits.
constexpr float MAX_PIXEL_SIZE = 65535.0f;

// A malformed outline can claim a box of thousands of pixels; real glyphs stay within a few
// ems of their origin, so anything larger is refused instead of allocated and drawn per frame.
constexpr float MAX_GLYPH_EMS = 8.0f;

// Whole pixels below and above a 26.6 fixed-point coordinate (>> rounds towards minus
// infinity for negative values too).
FT_Pos floor_pixels(FT_Pos value) {
    return value >> 6;
}
FT_Pos ceil_pixels(FT_Pos value) {
    return (value + 63) >> 6;
}

bool plausible_size(FT_Pos width, FT_Pos height, float px) {
    const float limit = MAX_GLYPH_EMS * px + 2.0f;
    return width >= 0 && height >= 0 && static_cast<float>(width) <= limit &&
           static_cast<float>(height) <= limit;
}

} // namespace

float units_per_em(const FontFace& font) {
    return static_cast<float>(font.face->units_per_EM);
}

float ascender_units(const FontFace& font) {
    return static_cast<float>(font.face->ascender);
}

FT_UInt glyph_index(const FontFace& font, char32_t code_point) {
    return FT_Get_Char_Index(font.face.get(), code_point);
}

float advance_units(const FontFace& font, FT_UInt glyph) {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(font.face.get(), glyph, FT_LOAD_NO_SCALE, &advance) != 0)
        return 0.0f;
    return static_cast<float>(advance);
}

bool set_glyph_size(const FontFace& font, float px) {
    if (!(px > 0.0f && px <= MAX_PIXEL_SIZE))
        return false;
    // 26.6 fixed point at 72 dpi: one point is one pixel, and 13.5 stays 13.5.
    const auto size = static_cast<FT_F26Dot6>(std::lround(px * 64.0f));
    return FT_Set_Char_Size(font.face.get(), 0, size, 72, 72) == 0;
}

std::optional<GlyphBox> load_glyph(const FontFace& font, FT_UInt glyph) {
    FT_Face face = font.face.get();
    if (FT_Load_Glyph(face, glyph, GLYPH_LOAD_FLAGS) != 0)
        return std::nullopt;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return std::nullopt;
    // The control box of the unhinted outline, snapped outwards: the box FreeType's own
    // renderer would give the bitmap, worked out here so that placement does not depend on it.
    FT_BBox bounds;
    FT_Outline_Get_CBox(&slot->outline, &bounds);
    const FT_Pos left = floor_pixels(bounds.xMin);
    const FT_Pos top = ceil_pixels(bounds.yMax);
    const FT_Pos width = ceil_pixels(bounds.xMax) - left;
    const FT_Pos height = top - floor_pixels(bounds.yMin);
    const float px = static_cast<float>(face->size->metrics.x_ppem);
    if (!plausible_size(width, height, std::max(px, 1.0f)))
        return std::nullopt;
    return GlyphBox {static_cast<int>(left), static_cast<int>(top),
                     static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
}

bool rasterize_glyph(const FontFace& font, const GlyphBox& box, std::span<std::uint8_t> coverage) {
    if (box.width == 0 || box.height == 0)
        return true;
    if (coverage.size() != std::size_t {box.width} * box.height || box.width > INT_MAX)
        return false;
    FT_Bitmap target {};
    target.rows = box.height;
    target.width = box.width;
    target.pitch = static_cast<int>(box.width);
    target.buffer = coverage.data();
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    target.num_grays = 256;
    // The bitmap's bottom-left corner is the box's: move the outline there for the
    // rasterizer, and back, so the slot keeps the glyph as loaded.
    FT_Outline* outline = &font.face->glyph->outline;
    const FT_Pos dx = -FT_Pos {box.left} * 64;
    const FT_Pos dy = -(FT_Pos {box.top} - FT_Pos {box.height}) * 64;
    FT_Outline_Translate(outline, dx, dy);
    const FT_Error error = FT_Outline_Get_Bitmap(font.library.get(), outline, &target);
    FT_Outline_Translate(outline, -dx, -dy);
    return error == 0;
}
