// Colours as text, both ways, and the theme table against the pages that list its themes.
#include "config/settings.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

// Checks that colours pass from text to Rgb and back, and that the theme table, its lookup and its
// documentation agree. PrintTo makes GoogleTest show an Rgb as text in a failure; it is found by
// argument-dependent lookup, so it stays outside the unnamed namespace. Two small readers turn the
// manual page and the README into lists of strings, one for each theme. The table test builds the
// same lists from theme_table() with format_rgb and compares them in order, so a theme that is
// missing, extra, moved or recoloured in either page fails.
void PrintTo(const Rgb& rgb, std::ostream* out) {
    *out << format_rgb(rgb);
}

TEST(ParseRgb, ThreeNumbersUpTo255SeparatedByCommas) {
    // Two rows catch quiet misreadings: 030 must give 30, not the octal 24, and
    // 18446744073709551616 is 2 to the 64th, which would wrap to an acceptable 0 in 64-bit
    // arithmetic without an overflow check.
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
    // Three different values are used so that a swapped channel would show.
    EXPECT_EQ(parse_rgb(format_rgb(Rgb {7, 0, 200})), (Rgb {7, 0, 200}));
}

namespace {

// Each entry of the manual page's THEMES section as "name: text".
std::vector<std::string> man_page_themes(const std::string& page) {
    std::vector<std::string> entries;
    std::istringstream lines(page);
    bool inside = false;
    bool tag_next = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(".SH ")) {
            // Every section heading sets this anew, so the heading after THEMES ends the
            // collecting.
            inside = line == ".SH THEMES";
        } else if (inside && line == ".TP") {
            // In man markup the line after .TP is the tag, here the theme's name, and the lines
            // after that are its text.
            tag_next = true;
        } else if (inside && tag_next) {
            // The three characters of ".B " are cut off, so ".B zenburn" becomes "zenburn:" and
            // the text lines are then joined to it.
            entries.push_back((line.starts_with(".B ") ? line.substr(3) : line) + ":");
            tag_next = false;
        } else if (inside && !entries.empty()) {
            // Text wrapped over several lines is joined with single spaces, so line breaks in the
            // page do not matter. Text before the first tag belongs to no theme and is passed
            // over.
            entries.back() += " " + line;
        }
    }
    return entries;
}

// The rows of the README's table of themes.
std::vector<std::string> readme_themes(const std::string& readme) {
    std::vector<std::string> rows;
    std::istringstream lines(readme);
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        // The header must match exactly, or no rows are collected and the comparison fails. The
        // header and the dashes below it are not kept, and the first line without a leading bar
        // ends the table.
        if (line == "| theme | main colour | dim colour |")
            inside = true;
        else if (inside && !line.starts_with("|"))
            break;
        else if (inside && !line.starts_with("|---"))
            rows.push_back(line);
    }
    return rows;
}

} // namespace

TEST(ThemeTable, TheManualPageAndTheReadmeListEveryThemeWithItsColours) {
    std::vector<std::string> man_page;
    std::vector<std::string> readme;
    for (const Theme& theme : theme_table()) {
        const std::string name(theme.name);
        man_page.push_back(name + ": Main colour " + format_rgb(theme.color) + "; dim colour " +
                           format_rgb(theme.dim_color) + ".");
        readme.push_back("| `" + name + "` | `" + format_rgb(theme.color) + "` | `" +
                         format_rgb(theme.dim_color) + "` |");
    }
    const std::string source = WIREGAUGE_SOURCE_DIR;
    EXPECT_EQ(man_page_themes(read_file(source + "/man/wireGauge.1")), man_page)
        << "the THEMES section of man/wireGauge.1";
    EXPECT_EQ(readme_themes(read_file(source + "/README.md")), readme)
        << "the table of themes in README.md";
}

TEST(ThemeTable, EachThemeIsFoundByItsWholeNameInAnyLetterCase) {
    for (const Theme& theme : theme_table()) {
        std::string upper(theme.name);
        // The shift relies on names made of lower-case ASCII letters alone: 'z', 122, becomes 'Z',
        // 90.
        for (char& c : upper)
            c = static_cast<char>(c - 'a' + 'A');
        for (const std::string& name : {std::string(theme.name), upper}) {
            const std::optional<Theme> found = find_theme(name);
            // An assertion rather than an expectation, because the next line dereferences the
            // result.
            ASSERT_TRUE(found) << name;
            EXPECT_EQ(found->name, theme.name);
        }
        const std::string name(theme.name);
        // Spaces are not trimmed, and a name that merely begins with a theme's name does not
        // match.
        for (const std::string& other : {name + " ", " " + name, name + "2"})
            EXPECT_FALSE(find_theme(other)) << other;
    }
}
