// The one font every test draws and measures with.
#pragma once

#include <string>

// DejaVu Sans Mono from fonts-dejavu-core, where this system keeps it; throws when it is not
// installed.
std::string test_font_path();
