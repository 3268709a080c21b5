// Encoding test images as PPM and reading them back, and writing them out beside the build.
#include "support/ppm_image.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>

#include "support/temp_dir.hpp"

namespace {

// The bytes before the first pixel: "P6", the size and the maximum value, a line each.
std::size_t header_size(const std::string& ppm) {
    // For "P6\n2 1\n255\n" the three newlines end at 3, 7 and 11, so the pixels start at offset
    // 11.
    std::size_t end = 0;
    for (int line = 0; line < 3; ++line) {
        end = ppm.find('\n', end);
        // With fewer than three newlines everything counts as header, and encode_diff then returns
        // the text unchanged.
        if (end == std::string::npos)
            return ppm.size();
        ++end;
    }
    return end;
}

std::string encode_diff(const std::string& expected, const std::string& actual) {
    // Starting from the actual image keeps its header, so the diff has the same width and height.
    std::string diff = actual;
    for (std::size_t i = header_size(actual); i + 2 < diff.size(); i += 3) {
        // The lengths are compared first: with a shorter expected image, compare could start past
        // its end and throw.
        const bool same =
            expected.size() == actual.size() && actual.compare(i, 3, expected, i, 3) == 0;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // Read as unsigned, since a plain char may be signed and a byte such as 200 would then
            // be divided as a negative number.
            const auto value = static_cast<unsigned char>(actual[i + channel]);
            // An unchanged channel of 200 becomes 50; a differing pixel becomes 255, 0, 0 whatever
            // its colour was.
            diff[i + channel] = static_cast<char>(same ? value / 4 : (channel == 0 ? 255 : 0));
        }
    }
    return diff;
}

} // namespace

std::string encode_ppm(const Framebuffer& image) {
    std::string ppm =
        "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const Rgb color = pixel_at(image, x, y);
            ppm += {static_cast<char>(color.red), static_cast<char>(color.green),
                    static_cast<char>(color.blue)};
        }
    return ppm;
}

std::optional<Framebuffer> decode_ppm(const std::string& ppm) {
    std::istringstream header(ppm);
    std::string magic;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int max_value = 0;
    // Exactly one newline is taken after the maximum value. Skipping whitespace here would also
    // swallow first pixel bytes that happen to be 10 or 32.
    if (!(header >> magic >> width >> height >> max_value) || magic != "P6" || max_value != 255 ||
        header.get() != '\n')
        return std::nullopt;
    const auto start = static_cast<std::size_t>(header.tellg());
    // The pixel bytes must match the header exactly, so truncated and overlong files are both
    // refused before any pixel is read. The product is computed in size_t, not in 32 bits.
    if (ppm.size() - start != std::size_t {width} * height * 3)
        return std::nullopt;
    Framebuffer image = Framebuffer::create(width, height, true);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // In a 4 pixel wide image, pixel (1, 2) is number 9, so its bytes begin 27 past the
            // start.
            const std::size_t at = start + (std::size_t {y} * width + x) * 3;
            const auto channel = [&](std::size_t i) {
                return static_cast<std::uint8_t>(ppm[at + i]);
            };
            const int column = static_cast<int>(x);
            fill_row(image, static_cast<int>(y), column, column,
                     {channel(0), channel(1), channel(2)});
        }
    return image;
}

std::string write_compared_images(const std::string& name, const std::string& expected_ppm,
                                  const std::string& actual_ppm) {
    const std::filesystem::path dir = WIREGAUGE_TEST_OUTPUT;
    write_file(dir / (name + ".expected.ppm"), expected_ppm);
    write_file(dir / (name + ".actual.ppm"), actual_ppm);
    write_file(dir / (name + ".diff.ppm"), encode_diff(expected_ppm, actual_ppm));
    return "see " + (dir / name).string() + ".{expected,actual,diff}.ppm (differences in red)";
}
