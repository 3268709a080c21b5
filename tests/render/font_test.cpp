// Choosing, reading and parsing the font file, with fixture files and a stand-in fc-match.
#include "render/font.hpp"

#include <gtest/gtest.h>
#include <utility>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/render_fixtures.hpp"
#include "render/text_drawing.hpp"
#include "support/capture_stderr.hpp"
#include "support/stand_in_fc_match.hpp"
#include "support/temp_dir.hpp"

namespace {

std::string message_of(const Result<FontFace>& font) {
    return font ? std::string("(loaded)") : error_text(font.error());
}

TEST(ReadFontFile, AcceptsUpToTheLimitAndNamesTheSizeAbove) {
    TempDir dir;
    write_file(dir / "limit.ttf", std::string(MAX_FONT_FILE_BYTES, 'x'));
    write_file(dir / "over.ttf", std::string(MAX_FONT_FILE_BYTES + 1, 'x'));
    const Result<MappedFile> limit = read_font_file(dir / "limit.ttf");
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit.value().size(), MAX_FONT_FILE_BYTES);
    EXPECT_EQ(limit.value().data()[MAX_FONT_FILE_BYTES - 1], 'x');
    const Result<MappedFile> over = read_font_file(dir / "over.ttf");
    ASSERT_FALSE(over);
    EXPECT_EQ(error_text(over.error()), "Font file too large (10485761 bytes, max 10485760 bytes)");
}

// A FIFO would block the open until a writer came, and /dev/zero claims size 0 but never ends:
// only a regular file is read, and the open itself never waits.
TEST(ReadFontFile, OnlyARegularFileIsRead) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.ttf").c_str(), 0600), 0);
    for (const std::string& path : {dir / "fifo.ttf", std::string("/dev/zero")}) {
        const Result<MappedFile> bytes = read_font_file(path);
        ASSERT_FALSE(bytes) << path;
        EXPECT_EQ(error_text(bytes.error()), "not a regular file") << path;
    }
    write_file(dir / "empty.ttf", "");
    const Result<MappedFile> empty = read_font_file(dir / "empty.ttf");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.value().size(), 0u);
}

TEST(ReadFontFile, ReportsSystemErrors) {
    TempDir dir;
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir / "missing.ttf", "No such file or directory (os error 2)"},
        {dir.path.string(), "Is a directory (os error 21)"},
        {"", "No such file or directory (os error 2)"},
        {std::string("a\0b", 3), "file name contained an unexpected NUL byte"},
    };
    for (const Case& c : cases) {
        const Result<MappedFile> bytes = read_font_file(c.path);
        ASSERT_FALSE(bytes) << c.path;
        EXPECT_EQ(error_text(bytes.error()), c.message) << c.path;
    }
}

TEST(LoadFont, TheFontSettingIsStrict) {
    TempDir dir;
    write_file(dir / "over.ttf", std::string(MAX_FONT_FILE_BYTES + 1, 'x'));
    // fc-match and the list would both find a font; neither is asked.
    const std::string dejavu = test_font_path();
    const ProcessInputs inputs {.search_path = stand_in_fc_match(dir, "echo " + dejavu),
                                .fallback_fonts = {dejavu}};
    struct Case {
        std::string font;
        std::string message;
    };
    const Case cases[] = {
        {dir / "missing.ttf", "Cannot read font '" + (dir / "missing.ttf") +
                                  "': No such file or directory (os error 2)"},
        {"", "Cannot read font '': No such file or directory (os error 2)"},
        {dir.path.string(),
         "Cannot read font '" + dir.path.string() + "': Is a directory (os error 21)"},
        {dir / "over.ttf", "Cannot read font '" + (dir / "over.ttf") +
                               "': Font file too large (10485761 bytes, max 10485760 bytes)"},
    };
    for (const Case& c : cases) {
        const CaptureStderr err;
        const Result<FontFace> font = load_font(c.font, false, inputs);
        EXPECT_EQ(err.text(), "") << c.font;
        EXPECT_EQ(message_of(font), c.message);
    }
}

TEST(LoadFont, ANonFontIsAnnouncedThenFailsToParse) {
    const std::string text_file = std::string(WIREGAUGE_TEST_DATA) + "/render/not_a_font.txt";
    const CaptureStderr err;
    const Result<FontFace> font = load_font(text_file, false, ProcessInputs {});
    EXPECT_EQ(err.text(), "wireGauge: using font " + text_file + "\n");
    EXPECT_EQ(message_of(font), "Failed to parse font: unknown file format");
}

TEST(LoadFont, QuietLoadPrintsNothing) {
    const CaptureStderr err;
    const Result<FontFace> font = load_font(test_font_path(), true, ProcessInputs {});
    EXPECT_EQ(err.text(), "");
    ASSERT_TRUE(font);
    EXPECT_STREQ(font.value().face->family_name, "DejaVu Sans Mono");
}

// Without a font setting: fc-match's answer when it is usable, else the first readable entry of
// the list; every failure on the way is silent.
TEST(LoadFont, AutomaticSearchFallsThroughSilently) {
    TempDir dir;
    write_file(dir / "over.ttf", std::string(MAX_FONT_FILE_BYTES + 1, 'x'));
    const std::string missing = dir / "missing.ttf";
    const std::string fallback = dir / "fallback.ttf";
    const std::string dejavu = test_font_path();
    std::filesystem::copy_file(dejavu, fallback);
    struct Case {
        std::string script; // empty: no fc-match on the search path
        std::string chosen;
    };
    const Case cases[] = {
        {"printf '  %s \\n\\n' " + dejavu, dejavu},
        {"echo " + dejavu + "; exit 1", fallback},
        {"printf ' \\t\\n'", fallback},
        {"echo " + dejavu + "; kill -9 $$", fallback},
        {"echo " + (dir / "over.ttf"), fallback},
        {"echo " + missing, fallback},
        {"", fallback},
    };
    for (const Case& c : cases) {
        TempDir bin_dir;
        const ProcessInputs inputs {.search_path = stand_in_fc_match(bin_dir, c.script),
                                    .fallback_fonts = {missing, fallback}};
        const CaptureStderr err;
        const Result<FontFace> font = load_font(std::nullopt, false, inputs);
        EXPECT_EQ(err.text(), "wireGauge: using font " + c.chosen + "\n") << c.script;
        EXPECT_TRUE(font) << c.script;
    }
}

// The program's own list, moved under a fixture folder, is walked to its last entry: with
// fc-match failing and none of the files there the search ends in the message that names the
// way out, and a font at the last place is found.
TEST(LoadFont, TheFallbackListIsWalkedToItsEnd) {
    TempDir dir;
    ProcessInputs inputs {.search_path = stand_in_fc_match(dir, "exit 1")};
    for (const char* path : FALLBACK_FONT_PATHS) {
        ASSERT_NE(path, nullptr);
        inputs.fallback_fonts.push_back(dir.path.string() + path);
    }
    {
        const CaptureStderr err;
        const Result<FontFace> font = load_font(std::nullopt, false, inputs);
        EXPECT_EQ(err.text(), "");
        EXPECT_EQ(message_of(font), "No font found. Install a monospace font or use --font <path>");
    }
    const std::string last = inputs.fallback_fonts.back();
    std::filesystem::create_directories(std::filesystem::path(last).parent_path());
    std::filesystem::copy_file(test_font_path(), last);
    const CaptureStderr err;
    EXPECT_TRUE(load_font(std::nullopt, false, inputs));
    EXPECT_EQ(err.text(), "wireGauge: using font " + last + "\n");
}

// The bytes written to a file and parsed from there, as the program reads its fonts.
Result<FontFace> parse_bytes(const std::string& bytes) {
    TempDir dir;
    write_file(dir / "font.ttf", bytes);
    Result<MappedFile> file = read_font_file(dir / "font.ttf");
    if (!file)
        return file.error();
    return parse_font(std::move(file).value());
}

TEST(ParseFont, RefusesWhatIsNotAFont) {
    const std::string dejavu = read_file(test_font_path());
    const std::string inputs[] = {"", "plain text", std::string(4096, '\0'),
                                  dejavu.substr(0, dejavu.size() / 3)};
    for (const std::string& bytes : inputs) {
        const Result<FontFace> font = parse_bytes(bytes);
        ASSERT_FALSE(font) << bytes.size() << " bytes";
        const std::string message = error_text(font.error());
        EXPECT_EQ(message.rfind("Failed to parse font: ", 0), 0u) << message;
        EXPECT_GT(message.size(), std::string("Failed to parse font: ").size());
    }
}

// FreeType reads outlines and metrics only when a glyph is asked for, so a font whose table
// directory is intact parses even when everything behind it is garbage: it must still draw
// without harm.
TEST(ParseFont, ADamagedFontThatParsesDrawsSafely) {
    std::string scrambled = read_file(test_font_path());
    for (std::size_t i = 4096; i < scrambled.size(); i += 61)
        scrambled[i] = static_cast<char>(~scrambled[i]);
    const Result<FontFace> font = parse_bytes(scrambled);
    ASSERT_TRUE(font);
    Framebuffer framebuffer = Framebuffer::create(64, 64, true);
    for (float px : {9.0f, 13.5f, 18.0f})
        draw_text(framebuffer, font.value(), "NET enp0s3 DN 1023K UP 12M \xE2\x82\xAC", px, 2.0f,
                  2.0f, {0, 255, 0});
}

bool mapped(const std::string& path) {
    return read_file("/proc/self/maps").find(path) != std::string::npos;
}

// A font's bytes stay mapped while its face reads them and not a moment longer: a file that
// is read and then rejected, or a face that is done with, leaves nothing in the process's
// mappings, or every rejected candidate would stay mapped for the whole run.
TEST(FontBytes, AreUnmappedOnceNothingUsesThem) {
    TempDir dir;
    const std::string not_a_font = dir / "not_a_font.ttf";
    const std::string missing = dir / "missing.ttf";
    const std::string fallback = dir / "fallback.ttf";
    write_file(not_a_font, "plain text, not a font");
    std::filesystem::copy_file(test_font_path(), fallback);

    Result<MappedFile> bytes = read_font_file(not_a_font);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(mapped(not_a_font));
    EXPECT_FALSE(parse_font(std::move(bytes).value()));
    EXPECT_FALSE(mapped(not_a_font));

    // fc-match names a file that is gone, and so is the first entry of the list.
    TempDir bin_dir;
    const ProcessInputs inputs {.search_path = stand_in_fc_match(bin_dir, "echo " + missing),
                                .fallback_fonts = {missing, fallback}};
    std::optional<Result<FontFace>> font(load_font(std::nullopt, true, inputs));
    ASSERT_TRUE(*font);
    EXPECT_TRUE(mapped(fallback));
    font.reset();
    EXPECT_FALSE(mapped(fallback));
}

} // namespace
