// Finding the test font among the places the program itself looks.
#include "support/test_font.hpp"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "render/font.hpp"

// Picks font files for tests: the first DejaVu Sans Mono that exists among the program's own
// fallback paths, the bold face beside it, and a small font from the source tree.
std::string test_font_path() {
    for (const char* path : FALLBACK_FONT_PATHS)
        if (std::string_view(path).find("DejaVuSansMono") != std::string_view::npos &&
            std::filesystem::exists(path))
            return path;
    throw std::runtime_error("DejaVu Sans Mono not found (install fonts-dejavu-core)");
}

std::string second_test_font_path() {
    // When the main font is missing, test_font_path throws here first, so the bold face is sought
    // only beside a font that was found.
    const std::filesystem::path path =
        std::filesystem::path(test_font_path()).parent_path() / "DejaVuSans-Bold.ttf";
    if (!std::filesystem::exists(path))
        throw std::runtime_error("DejaVu Sans Bold not found (install fonts-dejavu-core)");
    return path.string();
}

std::string boxes_font_path() {
    return std::string(WIREGAUGE_SOURCE_DIR) + "/fuzz/corpus/font_fuzz/boxes.ttf";
}
