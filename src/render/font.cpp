// Mapping the font file, parsing it with FreeType, and choosing which file to use.
#include "render/font.hpp"

#include <cstddef>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "base/descriptors.hpp"
#include "base/error.hpp"
#include "base/file_reading.hpp"
#include "base/font_query.hpp"

namespace {

// FreeType's own error texts, from the table its error header builds when asked to.
struct FreeTypeErrorText {
    int code;
    const char* text;
};
// clang-format off
#undef FTERRORS_H_
#define FT_ERRORDEF(code, value, text) {code, text},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}}
constexpr FreeTypeErrorText FREETYPE_ERRORS[] =
#include FT_ERRORS_H
;
// clang-format on

std::string freetype_error_text(FT_Error error) {
    for (const FreeTypeErrorText& entry : FREETYPE_ERRORS)
        if (entry.text != nullptr && entry.code == FT_ERROR_BASE(error))
            return entry.text;
    return "FreeType error " + std::to_string(error);
}

Error parse_error(const std::string& reason) {
    return Error::own("Failed to parse font: " + reason);
}

Error too_large(off_t size) {
    return Error::own("Font file too large (" + std::to_string(size) + " bytes, max " +
                      std::to_string(MAX_FONT_FILE_BYTES) + " bytes)");
}

struct FontFile {
    std::string path;
    MappedFile bytes;
};

// The automatic search: fc-match's answer, then the fixed list. Unreadable candidates are
// passed over without a word.
std::optional<FontFile> discover_font(const ProcessInputs& inputs) {
    if (const std::optional<std::string> answer = query_monospace_font(inputs.search_path);
        answer && !answer->empty())
        if (Result<MappedFile> bytes = read_font_file(*answer))
            return FontFile {*answer, std::move(bytes).value()};
    for (const std::string& path : inputs.fallback_fonts)
        if (Result<MappedFile> bytes = read_font_file(path))
            return FontFile {path, std::move(bytes).value()};
    return std::nullopt;
}

} // namespace

Result<MappedFile> read_font_file(const std::string& path) {
    // The opened descriptor's own type and size decide, so nothing can be swapped in after
    // the check; a FIFO is not waited on, and a device such as /dev/zero, which claims size 0
    // and never ends, is refused too.
    struct stat status {};
    const Result<UniqueFd> fd = open_regular_file(path, status);
    if (!fd)
        return fd.error();
    if (static_cast<std::uint64_t>(status.st_size) > MAX_FONT_FILE_BYTES)
        return too_large(status.st_size);
    // Mapped, not read: the pages are shared with the page cache instead of being the dock's
    // own memory. Font packages are replaced by renaming, which leaves this mapping intact;
    // a file truncated in place while the dock runs would make later glyph loads fault, as
    // for every program that lets FreeType map its fonts.
    return MappedFile::map(fd.value().get(), static_cast<std::size_t>(status.st_size));
}

Result<FontFace> parse_font(MappedFile bytes) {
    FontFace font;
    FT_Library library = nullptr;
    if (const FT_Error error = FT_Init_FreeType(&library))
        return parse_error(freetype_error_text(error));
    font.library.reset(library);
    font.bytes = std::move(bytes);
    FT_Face face = nullptr;
    if (const FT_Error error = FT_New_Memory_Face(
            library, font.bytes.data(), static_cast<FT_Long>(font.bytes.size()), 0, &face))
        return parse_error(freetype_error_text(error));
    font.face.reset(face);
    // Bitmap-only fonts (PCF, BDF) parse too, but cannot be drawn at the dock's sizes.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)
        return parse_error("the font has no scalable outlines");
    return font;
}

Result<FontFace> load_font(const std::optional<std::string>& font, bool quiet,
                           const ProcessInputs& inputs) {
    FontFile file;
    if (font) {
        Result<MappedFile> bytes = read_font_file(*font);
        if (!bytes)
            return Error::own("Cannot read font '" + *font + "': " + error_text(bytes.error()));
        file = {*font, std::move(bytes).value()};
    } else if (std::optional<FontFile> found = discover_font(inputs)) {
        file = std::move(*found);
    } else {
        return Error::own("No font found. Install a monospace font or use --font <path>");
    }
    if (!quiet)
        print_err("wireGauge: using font " + escaped(file.path) + "\n");
    return parse_font(std::move(file.bytes));
}
