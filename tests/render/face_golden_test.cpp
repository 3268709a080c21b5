// Whole faces compared with reviewed images, one per size and bevel theme.
#include "render/face.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/render_fixtures.hpp"
#include "support/image_compare.hpp"
#include "support/ppm_image.hpp"
#include "support/temp_dir.hpp"

namespace {

// The look without a theme, then every row of the theme table: a theme added later needs its
// own reviewed images, and the failure that asks for them writes them.
std::vector<std::optional<Theme>> looks() {
    std::vector<std::optional<Theme>> looks {std::nullopt};
    for (const Theme& theme : theme_table())
        looks.emplace_back(theme);
    return looks;
}

TEST(FaceGolden, MatchesTheReviewedImages) {
    // The images of the face without a theme are named after "default", so no theme may be.
    ASSERT_FALSE(find_theme("default"));
    const FontFace font = load_dejavu_mono();
    for (std::uint32_t size : {64u, 96u, 128u}) {
        for (const std::optional<Theme>& look : looks()) {
            LiveSettings settings;
            if (look) {
                settings.theme = std::string(look->name);
                settings.color = look->color;
                settings.dim_color = look->dim_color;
            }
            RateSampler sampler;
            sampler.interface = "enp0s3";
            sampler.rx_rate = 1048575.0; // "1023K", the widest speed
            sampler.tx_rate = 0.4;       // "0", dim
            Framebuffer framebuffer = Framebuffer::create(size, size, true);
            draw_face(framebuffer, font, settings, sampler);

            const std::string name =
                "face_" + std::to_string(size) + "_" + std::string(look ? look->name : "default");
            const std::string golden =
                std::string(WIREGAUGE_TEST_DATA) + "/render/" + name + ".ppm";
            const std::optional<Framebuffer> expected = decode_ppm(read_file(golden));
            EXPECT_TRUE(expected) << golden << " is missing or not a binary PPM image";
            EXPECT_TRUE(same_image(expected ? *expected : Framebuffer {}, framebuffer, name))
                << "\n"
                << name << " differs from " << golden
                << ". If the change is intended, review the actual image and copy it over the "
                   "golden one.";
        }
    }
}

} // namespace
