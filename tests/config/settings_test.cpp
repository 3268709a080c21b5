// Colours as text, both ways.
#include "config/settings.hpp"

#include <gtest/gtest.h>
#include <ostream>

void PrintTo(const Rgb& rgb, std::ostream* out) {
    *out << format_rgb(rgb);
}

TEST(ParseRgb, ThreeNumbersUpTo255SeparatedByCommas) {
    const struct {
        const char* text;
        std::optional<Rgb> rgb;
    } cases[] = {
        {"0, 255, 0", Rgb {0, 255, 0}},
        {"0,255,0", Rgb {0, 255, 0}},
        {"0 ,255,  0", Rgb {0, 255, 0}},
        {"+1,+2,+3", Rgb {1, 2, 3}},
        {"\t10,\u00A020 ,030\u3000", Rgb {10, 20, 30}},
        {"0,255,0,", std::nullopt},
        {"1,2", std::nullopt},
        {"1,2,3,4", std::nullopt},
        {"1,2,3,4,5,6,7", std::nullopt},
        {"256,0,0", std::nullopt},
        {"0,0,18446744073709551616", std::nullopt},
        {"#00ff00", std::nullopt},
        {"-1,0,0", std::nullopt},
        {"0 255 0", std::nullopt},
        {"1,,3", std::nullopt},
        {",,", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_rgb(c.text), c.rgb) << c.text;
}

TEST(FormatRgb, WritesWhatParseRgbReads) {
    EXPECT_EQ(format_rgb(Rgb {0, 255, 0}), "0, 255, 0");
    EXPECT_EQ(format_rgb(Rgb {220, 193, 153}), "220, 193, 153");
    EXPECT_EQ(parse_rgb(format_rgb(Rgb {7, 0, 200})), (Rgb {7, 0, 200}));
}
