// Whole faces compared with reviewed images, one per size and bevel theme.
#include "render/face.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "render/render_fixtures.hpp"
#include "support/image_compare.hpp"
#include "support/ppm_image.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(FaceGolden, MatchesTheReviewedImages) {
    const FontFace font = load_dejavu_mono();
    for (std::uint32_t size : {64u, 96u, 128u}) {
        for (const std::string theme : {"default", "zenburn"}) {
            LiveSettings settings;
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
            const std::optional<Framebuffer> expected = decode_ppm(read_file(golden));
            ASSERT_TRUE(expected) << golden << " is not a binary PPM image";
            EXPECT_TRUE(same_image(*expected, framebuffer, name))
                << "\n"
                << name << " differs from " << golden
                << ". If the change is intended, review the actual image and copy it over the "
                   "golden one.";
        }
    }
}

} // namespace
