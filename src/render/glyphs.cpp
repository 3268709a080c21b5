// Glyph queries on the FreeType face; every FreeType call is checked here.
#include "render/glyphs.hpp"

#include <algorithm>
#include <cmath>

#include FT_ADVANCES_H
#include FT_OUTLINE_H

namespace {

// FreeType keeps the pixels per em in 16 bits.
constexpr float MAX_PIXEL_SIZE = 65535.0f;

// A malformed outline can claim a box of thousands of pixels; real glyphs stay within a few
// ems of their origin, so anything larger is refused instead of allocated and drawn per frame.
constexpr float MAX_GLYPH_EMS = 8.0f;

// Whole pixels below and above a 26.6 fixed-point coordinate.
FT_Pos floor_pixels(FT_Pos value) {
    return value >= 0 ? value / 64 : -((-value + 63) / 64);
}
FT_Pos ceil_pixels(FT_Pos value) {
    return -floor_pixels(-value);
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

std::optional<RenderedGlyph> render_glyph(const FontFace& font, FT_UInt glyph) {
    FT_Face face = font.face.get();
    if (FT_Load_Glyph(face, glyph, GLYPH_LOAD_FLAGS) != 0)
        return std::nullopt;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return std::nullopt;
    // The control box of the unhinted outline, snapped outwards: the same box FreeType's
    // renderer gives the bitmap, worked out here so that placement does not depend on it.
    FT_BBox bounds;
    FT_Outline_Get_CBox(&slot->outline, &bounds);
    const FT_Pos left = floor_pixels(bounds.xMin);
    const FT_Pos top = ceil_pixels(bounds.yMax);
    const FT_Pos width = ceil_pixels(bounds.xMax) - left;
    const FT_Pos height = top - floor_pixels(bounds.yMin);
    const float px = static_cast<float>(face->size->metrics.x_ppem);
    if (!plausible_size(width, height, std::max(px, 1.0f)))
        return std::nullopt;
    RenderedGlyph rendered{{static_cast<int>(left), static_cast<int>(top),
                            static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
                           {}};
    if (width == 0 || height == 0)
        return rendered;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return std::nullopt;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256 || bitmap.pitch < 0 ||
        static_cast<unsigned>(bitmap.pitch) < bitmap.width)
        return std::nullopt;
    rendered.bitmap = {bitmap.width, bitmap.rows, static_cast<std::uint32_t>(bitmap.pitch),
                       bitmap.buffer};
    return rendered;
}
