// Finding, reading and parsing the one font the dock draws with.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "base/mapped_file.hpp"
#include "base/process_inputs.hpp"
#include "base/result.hpp"

inline constexpr std::uint64_t MAX_FONT_FILE_BYTES = 10485760;

// The well-known places of a few monospace fonts, for main to hand to load_font. The compiler
// counts them: a size written by hand could leave a null path at the end.
inline constexpr std::array FALLBACK_FONT_PATHS = {
    "/usr/share/fonts/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/liberation-mono/LiberationMono-Regular.ttf",
    "/usr/share/fonts/TTF/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf",
    "/usr/share/fonts/noto/NotoSansMono-Regular.ttf",
    "/usr/share/fonts/google-noto/NotoSansMono-Regular.ttf",
};

struct FtLibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FtFaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// The parsed font. FreeType reads the face from `bytes`, which therefore lives as long as it
// (members go in reverse order: the face first, then the bytes, then the library).
struct FontFace {
    std::unique_ptr<std::remove_pointer_t<FT_Library>, FtLibraryDeleter> library;
    MappedFile bytes;
    std::unique_ptr<std::remove_pointer_t<FT_Face>, FtFaceDeleter> face;
};

// The whole file, mapped read-only; only a regular file of at most MAX_FONT_FILE_BYTES is
// accepted, and opening never waits (a FIFO is refused, not waited on).
Result<MappedFile> read_font_file(const std::string& path);

// Parses the file's bytes (face 0) into a FontFace, which keeps them; only fonts with scalable
// outlines are accepted.
Result<FontFace> parse_font(MappedFile bytes);

// The font file given, else the answer of the fc-match on the inputs' search path, else the first
// readable of their fallback fonts; announced with "wireGauge: using font <path>" unless quiet,
// then parsed.
Result<FontFace> load_font(const std::optional<std::string>& font, bool quiet,
                           const ProcessInputs& inputs);
