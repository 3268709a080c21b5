// What text drawing asks of the font: glyph indices, advances, bitmap boxes and coverage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "render/font.hpp"

// How every glyph is loaded: the outline as the font draws it, scaled to the exact fractional
// size (13.5 stays 13.5) and neither hinted nor replaced by an embedded bitmap strike, so the
// bounds that place a glyph are the outline's own and the coverage is rasterized from that
// same outline.
inline constexpr FT_Int32 GLYPH_LOAD_FLAGS = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Where a glyph's coverage bitmap sits at a pixel size: its column 0 is `left` pixels right of
// the pen, its row 0 is `top` rows above the baseline. These are the outline's bounds snapped
// outwards: floor(xmin) and ceiling(ymin + height).
struct GlyphBox {
    int left = 0;
    int top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

float units_per_em(const FontFace& font);

// The ascender of the horizontal line metrics in font units; 0 when the font has none.
float ascender_units(const FontFace& font);

// The font's glyph for the character, 0 (the missing-glyph symbol) when it has none.
FT_UInt glyph_index(const FontFace& font, char32_t code_point);

// The advance width in font units; 0 when the font cannot tell.
float advance_units(const FontFace& font, FT_UInt glyph);

// Sets the pixel size the following load_glyph calls use; false when the font cannot be
// drawn at that size (also for sizes of 0 or less). All glyphs of a line share one size, so
// it is set once per line rather than once per glyph.
bool set_glyph_size(const FontFace& font, float px);

// Loads the glyph at the size set last: its box, or absent when it cannot be loaded (such a
// glyph takes no room and draws nothing). The outline stays in the font's glyph slot, for
// rasterize_glyph, until the next load.
std::optional<GlyphBox> load_glyph(const FontFace& font, FT_UInt glyph);

// Rasterizes the glyph loaded last into `coverage`: box.width * box.height zero bytes, row by
// row, top row first, 0 uncovered and 255 covered. The caller's storage is written in place,
// so drawing a glyph allocates no bitmap. False when the rasterizer fails.
bool rasterize_glyph(const FontFace& font, const GlyphBox& box, std::span<std::uint8_t> coverage);
