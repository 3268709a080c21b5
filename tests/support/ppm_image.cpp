// Encoding test images as PPM and writing them out beside the build.
#include "support/ppm_image.hpp"

#include <algorithm>
#include <filesystem>

#include "support/temp_dir.hpp"

namespace {

// The bytes before the first pixel: "P6", the size and the maximum value, a line each.
std::size_t header_size(const std::string& ppm) {
    std::size_t end = 0;
    for (int line = 0; line < 3; ++line) {
        end = ppm.find('\n', end);
        if (end == std::string::npos)
            return ppm.size();
        ++end;
    }
    return end;
}

std::string encode_diff(const std::string& expected, const std::string& actual) {
    std::string diff = actual;
    for (std::size_t i = header_size(actual); i + 2 < diff.size(); i += 3) {
        const bool same =
            expected.size() == actual.size() && actual.compare(i, 3, expected, i, 3) == 0;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const auto value = static_cast<unsigned char>(actual[i + channel]);
            diff[i + channel] = static_cast<char>(same ? value / 4 : (channel == 0 ? 255 : 0));
        }
    }
    return diff;
}

} // namespace

std::uint32_t rgb_at(const std::vector<std::uint8_t>& image, std::size_t pixel, bool lsb_first) {
    const std::uint8_t* p = image.data() + pixel * 4;
    const std::uint32_t value = lsb_first
                                    ? p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24
                                    : std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    return value & 0xffffff;
}

std::string encode_ppm(const std::vector<std::uint8_t>& image, std::uint32_t width,
                       std::uint32_t height, bool lsb_first) {
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const std::size_t pixels = std::min(std::size_t(width) * height, image.size() / 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t rgb = rgb_at(image, i, lsb_first);
        ppm += {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8 & 0xff),
                static_cast<char>(rgb & 0xff)};
    }
    return ppm;
}

std::string write_compared_images(const std::string& name, const std::string& expected_ppm,
                                  const std::string& actual_ppm) {
    const std::filesystem::path dir = WIREGAUGE_TEST_OUTPUT;
    write_file(dir / (name + ".expected.ppm"), expected_ppm);
    write_file(dir / (name + ".actual.ppm"), actual_ppm);
    write_file(dir / (name + ".diff.ppm"), encode_diff(expected_ppm, actual_ppm));
    return "see " + (dir / name).string() + ".{expected,actual,diff}.ppm (differences in red)";
}
