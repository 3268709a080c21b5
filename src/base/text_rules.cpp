// UTF-8 decoding, White_Space trimming and the unsigned-number rule.
#include "base/text_rules.hpp"

#include <limits>

namespace {

// Decodes UTF-8 from byte strings and builds the text helpers on that. One strict check of a
// single sequence serves both the validity test and the lossy decoder, which puts a replacement
// character where the check fails. The decoder moves its position on by at least one byte per
// call, so the loops over it end. Trimming, splitting, line taking and prefix cutting copy
// nothing: their views point into the caller's bytes, which must outlive them.
constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at text[pos], or 0 when it is not one. Overlong forms,
// surrogates and values above U+10FFFF are invalid, as RFC 3629 requires.
std::size_t valid_sequence_length(std::string_view text, std::size_t pos, char32_t& out) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const std::size_t left = text.size() - pos;
    // The position must lie before the end of the text, since the lead byte is read unchecked.
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    std::size_t length;
    char32_t value;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation(byte(i)))
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // The minimum for the length catches overlong forms: C0 80 decodes to 0, below 0x80.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    out = value;
    return length;
}

// The code point that ends just before text[end]; sets start to where it begins.
char32_t previous_code_point(std::string_view text, std::size_t end, std::size_t& start) {
    // Needs an end above 0. The walk back covers at most four bytes, the longest sequence there
    // is.
    start = end - 1;
    while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start])))
        --start;
    std::size_t pos = start;
    return next_code_point(text, pos);
}

} // namespace

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool is_valid_utf8(std::string_view text) {
    char32_t ignored;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = valid_sequence_length(text, pos, ignored);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
    char32_t value;
    if (const std::size_t length = valid_sequence_length(text, pos, value); length != 0) {
        pos += length;
        return value;
    }
    // Skip the lead byte and the continuation bytes that could have belonged to it, so that one
    // broken sequence gives one replacement character.
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    // E2 82 followed by a letter takes two bytes and leaves the letter for the next call; a stray
    // continuation byte is taken alone.
    std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::size_t taken = 1;
    while (taken < expected && pos + taken < text.size() &&
           is_continuation(static_cast<unsigned char>(text[pos + taken])))
        ++taken;
    pos += taken;
    return REPLACEMENT;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    // Only a first guess: a single broken byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(bytes, pos);
        // A real U+FFFD in the input decodes to the same value as a broken sequence, so the bytes
        // tell them apart.
        if (c == REPLACEMENT && bytes.substr(start, pos - start) != "\xEF\xBF\xBD")
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.substr(start, pos - start));
    }
    return out;
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Decoding moves a copy, so that begin stays in front of the first character to keep.
        std::size_t next = begin;
        if (!is_white_space(next_code_point(text, next)))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start;
        if (!is_white_space(previous_code_point(text, end, start)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view take_line(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // A final newline leaves the rest empty, just as a last line without one does.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> fields;
    // npos means that no field is open, so a run of white space gives no empty fields.
    std::size_t field_start = std::string_view::npos;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t here = pos;
        if (is_white_space(next_code_point(text, pos))) {
            if (field_start != std::string_view::npos)
                fields.push_back(text.substr(field_start, here - field_start));
            field_start = std::string_view::npos;
        } else if (field_start == std::string_view::npos) {
            field_start = here;
        }
    }
    // Text that ends inside a field has no white space to close it.
    if (field_start != std::string_view::npos)
        fields.push_back(text.substr(field_start));
    return fields;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    // One plus sign is accepted: "+5" gives 5, while "+" and "++5" give nothing.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as the product could wrap: after 1844674407370955161 a 5
        // still fits and gives the maximum, a 6 is refused.
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes)
        return text;
    std::size_t end = max_bytes;
    // A continuation byte just past the cut means that the cut splits a character. With "a" and E2
    // 82 AC cut at 2, the end moves back to 1 and leaves "a".
    while (end > 0 && is_continuation(static_cast<unsigned char>(text[end])))
        --end;
    return text.substr(0, end);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Bytes outside A to Z compare as they are, whatever the locale.
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}
