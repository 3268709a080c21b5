// Glyph queries on the FreeType face; every FreeType call is checked here.
#include "render/glyphs.hpp"

#include <cmath>

#include FT_ADVANCES_H

namespace {

// FreeType keeps the pixels per em in 16 bits.
constexpr float MAX_PIXEL_SIZE = 65535.0f;

// A malformed outline can claim a box of thousands of pixels; real glyphs stay within a few
// ems of their origin, so anything larger is refused instead of allocated and drawn per frame.
constexpr float MAX_GLYPH_EMS = 8.0f;

bool set_pixel_size(FT_Face face, float px) {
    if (!(px > 0.0f && px <= MAX_PIXEL_SIZE))
        return false;
    // 26.6 fixed point at 72 dpi: one point is one pixel, and 13.5 stays 13.5.
    const auto size = static_cast<FT_F26Dot6>(std::lround(px * 64.0f));
    return FT_Set_Char_Size(face, 0, size, 72, 72) == 0;
}

bool plausible_size(std::uint32_t width, std::uint32_t height, float px) {
    const float limit = MAX_GLYPH_EMS * px + 2.0f;
    return static_cast<float>(width) <= limit && static_cast<float>(height) <= limit;
}

// Loads the hinted outline; FreeType then presets the slot's bitmap box to what rendering
// will produce.
FT_GlyphSlot load_glyph(const FontFace& font, FT_UInt glyph, float px) {
    FT_Face face = font.face.get();
    if (!set_pixel_size(face, px) || FT_Load_Glyph(face, glyph, GLYPH_LOAD_FLAGS) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (!plausible_size(slot->bitmap.width, slot->bitmap.rows, px))
        return nullptr;
    return slot;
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

std::optional<GlyphBox> glyph_box(const FontFace& font, FT_UInt glyph, float px) {
    const FT_GlyphSlot slot = load_glyph(font, glyph, px);
    if (slot == nullptr)
        return std::nullopt;
    return GlyphBox{slot->bitmap_left, slot->bitmap_top, slot->bitmap.width, slot->bitmap.rows};
}

std::optional<GlyphBitmap> render_glyph(const FontFace& font, FT_UInt glyph, float px) {
    const FT_GlyphSlot slot = load_glyph(font, glyph, px);
    if (slot == nullptr || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return std::nullopt;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.num_grays != 256 || bitmap.pitch < 0 ||
        static_cast<unsigned>(bitmap.pitch) < bitmap.width)
        return std::nullopt;
    return GlyphBitmap{bitmap.width, bitmap.rows, static_cast<std::uint32_t>(bitmap.pitch),
                       bitmap.buffer};
}
