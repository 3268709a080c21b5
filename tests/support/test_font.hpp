// The one font every test draws and measures with, and a tiny one for shapes no real font has.
#pragma once

#include <string>

// DejaVu Sans Mono from fonts-dejavu-core, where this system keeps it; throws when it is not
// installed.
std::string test_font_path();

// The fuzzing seed font: a box (glyph 1) and a triangle (glyph 2) for all of printable ASCII.
std::string boxes_font_path();
