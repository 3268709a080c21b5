// What text drawing asks of the font: glyph indices, advances, bitmap boxes and coverage.
#pragma once

#include <cstdint>
#include <optional>

#include "render/font.hpp"

// How every glyph is loaded. The auto-hinter in its normal mode snaps stems and heights to
// whole pixels in both directions, which gives the crispest legible text at the dock's sizes
// (9, 13.5 and 18 pixels) for any outline font. It scales from the exact fractional size,
// whereas the fonts' own bytecode hints round the size to whole pixels (13.5 would be drawn at
// 14). Embedded bitmap strikes are ignored so that every size comes from the same outlines.
inline constexpr FT_Int32 GLYPH_LOAD_FLAGS = FT_LOAD_FORCE_AUTOHINT | FT_LOAD_NO_BITMAP;

// Where a glyph's coverage bitmap sits at a pixel size: its column 0 is `left` pixels right of
// the pen, its row 0 is `top` rows above the baseline. These are the hinted outline's bounds
// snapped outwards: floor(xmin) and ceiling(ymin + height).
struct GlyphBox {
    int left = 0;
    int top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A rendered glyph's 8-bit coverage (0 uncovered, 255 covered), top row first. It points into
// the font's glyph slot and stays valid until the font loads the next glyph.
struct GlyphBitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pitch = 0; // bytes from one row to the next
    const std::uint8_t* rows = nullptr;
};

float units_per_em(const FontFace& font);

// The ascender of the horizontal line metrics in font units; 0 when the font has none.
float ascender_units(const FontFace& font);

// The font's glyph for the character, 0 (the missing-glyph symbol) when it has none.
FT_UInt glyph_index(const FontFace& font, char32_t code_point);

// The advance width in font units; 0 when the font cannot tell.
float advance_units(const FontFace& font, FT_UInt glyph);

// Absent when the glyph cannot be loaded at that size (also for sizes of 0 or less).
std::optional<GlyphBox> glyph_box(const FontFace& font, FT_UInt glyph, float px);

// Absent when the glyph cannot be loaded or rendered at that size: such a glyph is skipped.
std::optional<GlyphBitmap> render_glyph(const FontFace& font, FT_UInt glyph, float px);
