// Laying out one line of text with the font and drawing its glyphs into the framebuffer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "render/font.hpp"
#include "render/framebuffer.hpp"

// One glyph of a laid-out line: where its coverage bitmap goes, y growing downwards.
struct GlyphPlacement {
    FT_UInt glyph = 0; // index in the font
    float px = 0.0f;   // the pixel size it is rasterized at
    float x = 0.0f;    // top-left corner of the bitmap in framebuffer pixels
    float y = 0.0f;
    std::uint32_t width = 0; // 0 for glyphs without ink and for control characters
    std::uint32_t height = 0;
};

// One placement per character of the UTF-8 text, with the line's top edge at y and the pen
// starting at x. No kerning, shaping or wrapping.
std::vector<GlyphPlacement> layout_line(const FontFace& font, std::string_view text, float px,
                                        float x, float y);

// Draws the covered pixels of every glyph in order, the colour scaled by the coverage.
void draw_glyphs(Framebuffer& framebuffer, const FontFace& font,
                 std::span<const GlyphPlacement> placements, Rgb color);

void draw_text(Framebuffer& framebuffer, const FontFace& font, std::string_view text, float px,
               float x, float y, Rgb color);

// Draws the text so that its last glyph's ink ends at `right` (not the pen after it).
void draw_text_right(Framebuffer& framebuffer, const FontFace& font, std::string_view text,
                     float px, float right, float y, Rgb color);
