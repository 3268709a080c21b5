// Laying out one line of text with the font and drawing its glyphs into the framebuffer.
#pragma once

#include <cstdint>
#include <memory_resource>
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

// A laid-out line with the coverage of its glyphs. Each glyph is loaded and rendered once, as
// the line is laid out, and its coverage kept here until the line is drawn; a line lives for
// one text operation only, so no glyph outlives the frame that drew it.
struct LaidOutLine {
    explicit LaidOutLine(std::pmr::memory_resource* memory)
        : placements(memory), coverage(memory) {}

    std::pmr::vector<GlyphPlacement> placements; // one per character, in line order
    // width * height bytes for each placement in turn, row by row, top row first.
    std::pmr::vector<std::uint8_t> coverage;
};

// One placement per character of the UTF-8 text, with the line's top edge at y and the pen
// starting at x. No kerning, shaping or wrapping. The line's storage comes from `memory`.
LaidOutLine layout_line(const FontFace& font, std::string_view text, float px, float x, float y,
                        std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// Draws the coverage the line kept, glyph by glyph in line order, each with its top-left corner
// at its placement truncated towards zero: covered pixels take the colour scaled by their
// coverage (put_coverage_row), the others stay as they were.
void draw_line(Framebuffer& framebuffer, const LaidOutLine& line, Rgb color);

void draw_text(Framebuffer& framebuffer, const FontFace& font, std::string_view text, float px,
               float x, float y, Rgb color);

// Draws the text so that its last glyph's ink ends at `right` (not the pen after it).
void draw_text_right(Framebuffer& framebuffer, const FontFace& font, std::string_view text,
                     float px, float right, float y, Rgb color);
