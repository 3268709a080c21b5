// The one font every test draws and measures with, a second one to tell it from, and a tiny one
// for shapes no real font has.
#pragma once

#include <string>

// DejaVu Sans Mono from fonts-dejavu-core, where this system keeps it; throws when it is not
// installed.
std::string test_font_path();

// DejaVu Sans Bold, from the same package and folder: a second real font, whose letters differ
// from the test font's in width and weight, for a test that must tell which font drew a face.
std::string second_test_font_path();

// The fuzzing seed font: a box (glyph 1) and a triangle (glyph 2) for all of printable ASCII.
std::string boxes_font_path();
