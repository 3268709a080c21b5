// Whole faces compared with reviewed images, one per size and bevel theme.
#include "render/face.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "render/render_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

std::string ppm_header(const Framebuffer& framebuffer) {
    return "P6\n" + std::to_string(framebuffer.width) + " " + std::to_string(framebuffer.height) +
           "\n255\n";
}

// Binary PPM: the header, then red, green and blue of every pixel, rows top to bottom.
std::string encode_ppm(const Framebuffer& framebuffer) {
    std::string ppm = ppm_header(framebuffer);
    for (int y = 0; y < static_cast<int>(framebuffer.height); ++y) {
        for (int x = 0; x < static_cast<int>(framebuffer.width); ++x) {
            const Rgb color = pixel_color(framebuffer, x, y);
            ppm += {static_cast<char>(color.red), static_cast<char>(color.green),
                    static_cast<char>(color.blue)};
        }
    }
    return ppm;
}

// Differing pixels in red over a faint copy of the actual face, so the place of a change is
// plain to see; sizes that differ show all red.
std::string encode_diff(const std::string& actual, const std::string& expected,
                        std::size_t header_size) {
    std::string diff = actual;
    for (std::size_t i = header_size; i + 2 < diff.size(); i += 3) {
        const bool same =
            expected.size() == actual.size() && actual.compare(i, 3, expected, i, 3) == 0;
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const auto value = static_cast<unsigned char>(actual[i + channel]);
            diff[i + channel] = static_cast<char>(same ? value / 4 : (channel == 0 ? 255 : 0));
        }
    }
    return diff;
}

TEST(FaceGolden, MatchesTheReviewedImages) {
    const FontFace font = load_dejavu_mono();
    const std::filesystem::path output = WIREGAUGE_TEST_OUTPUT;
    for (std::uint32_t size : {64u, 96u, 128u}) {
        for (const std::string theme : {"default", "zenburn"}) {
            Settings settings;
            if (const std::optional<Theme> row = find_theme(theme)) {
                settings.theme = theme;
                settings.color = row->color;
                settings.dim_color = row->dim_color;
            }
            RateSampler sampler;
            sampler.interface = "enp0s3";
            sampler.rx_rate = 1048575.0; // "1023K", the widest speed
            sampler.tx_rate = 0.4;       // "0", dim
            Framebuffer framebuffer = Framebuffer::create(size, size, true);
            draw_face(framebuffer, font, settings, sampler);

            const std::string name = "face_" + std::to_string(size) + "_" + theme;
            const std::string golden =
                std::string(WIREGAUGE_TEST_DATA) + "/render/" + name + ".ppm";
            const std::string expected = read_file(golden);
            const std::string actual = encode_ppm(framebuffer);
            if (actual == expected)
                continue;
            std::filesystem::create_directories(output);
            write_file(output / (name + ".actual.ppm"), actual);
            write_file(output / (name + ".diff.ppm"),
                       encode_diff(actual, expected, ppm_header(framebuffer).size()));
            ADD_FAILURE() << name << " differs from " << golden << "; see "
                          << (output / (name + ".actual.ppm")) << " and its .diff.ppm "
                          << "(differences in red). If the change is intended, review the "
                          << "actual image and copy it over the golden one.";
        }
    }
}

} // namespace
