// What text drawing asks of the font: glyph indices, advances, bitmap boxes and coverage.
#pragma once

#include <cstdint>
#include <optional>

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

// A rendered glyph's 8-bit coverage (0 uncovered, 255 covered), top row first. It points into
// the font's glyph slot and stays valid until the font loads the next glyph.
struct GlyphBitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pitch = 0; // bytes from one row to the next
    const std::uint8_t* rows = nullptr;
};

// One load of a glyph gives both where it goes and what it covers.
struct RenderedGlyph {
    GlyphBox box;
    GlyphBitmap bitmap; // the box's size; empty for a glyph without ink
};

float units_per_em(const FontFace& font);

// The ascender of the horizontal line metrics in font units; 0 when the font has none.
float ascender_units(const FontFace& font);

// The font's glyph for the character, 0 (the missing-glyph symbol) when it has none.
FT_UInt glyph_index(const FontFace& font, char32_t code_point);

// The advance width in font units; 0 when the font cannot tell.
float advance_units(const FontFace& font, FT_UInt glyph);

// Sets the pixel size the following render_glyph calls use; false when the font cannot be
// drawn at that size (also for sizes of 0 or less). All glyphs of a line share one size, so
// it is set once per line rather than once per glyph.
bool set_glyph_size(const FontFace& font, float px);

// Loads the glyph at the size set last and renders it; absent when it cannot be loaded or
// rendered: such a glyph takes no room and draws nothing.
std::optional<RenderedGlyph> render_glyph(const FontFace& font, FT_UInt glyph);
