// How errors read: the short text for messages and the full description for fatal errors.
#include "base/error.hpp"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/text_rules.hpp"

std::string error_text(const Error& error) {
    if (error.kind == Error::Kind::Own)
        return escaped(error.message);
    if (error.kind == Error::Kind::X11)
        return error.message;
    return std::string(std::strerror(error.os_code)) + " (os error " +
           std::to_string(error.os_code) + ")";
}

namespace {

void append_escape(std::string& out, const char* format, unsigned value) {
    char escape[16]; // room for the longest: \u{10ffff}
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// A double quote is escaped only where the text stands between double quotes: elsewhere it
// is a character of the name like any other.
void append_ascii(std::string& out, char32_t c, bool in_quotes) {
    switch (c) {
    case '"':
        out += in_quotes ? "\\\"" : "\"";
        break;
    case '\\':
        out += "\\\\";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\t':
        out += "\\t";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\0':
        out += "\\0";
        break;
    default:
        if (c < 0x20 || c == 0x7f)
            append_escape(out, "\\x%02x", static_cast<unsigned>(c));
        else
            out += static_cast<char>(c);
    }
}

// Bidirectional embeddings, overrides and isolates can make a path read as another, and the
// line and paragraph separators break a line for many viewers.
bool is_layout_control(char32_t c) {
    return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 ||
           c == 0x2029;
}

void append_escaped(std::string& out, const std::string& text, bool in_quotes) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = next_code_point(text, pos);
        const std::string_view bytes = std::string_view(text).substr(start, pos - start);
        if (c < 0x80) {
            append_ascii(out, c, in_quotes);
        } else if (c <= 0x9f || is_layout_control(c)) {
            // The C1 controls U+0080..U+009F: a terminal takes U+009B as ESC [.
            append_escape(out, "\\u{%02x}", static_cast<unsigned>(c));
        } else if (c == 0xfffd && bytes != "\xef\xbf\xbd") {
            // Not UTF-8: a byte 0x80..0x9F is a C1 control itself to a terminal that reads
            // eight-bit characters; any other byte stays, as a Latin-1 name would.
            for (const char byte : bytes) {
                const auto value = static_cast<unsigned char>(byte);
                if (value <= 0x9f)
                    append_escape(out, "\\x%02x", value);
                else
                    out += byte;
            }
        } else {
            out.append(bytes);
        }
    }
}

} // namespace

std::string escaped(const std::string& text) {
    std::string out;
    append_escaped(out, text, false);
    return out;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    append_escaped(out, text, true);
    out += '"';
    return out;
}

std::string describe_fatal(const Error& error) {
    switch (error.kind) {
    case Error::Kind::Own:
        return quoted(error.message);
    case Error::Kind::X11:
        return "X11 connection failed: " + error.message;
    case Error::Kind::Os:
        break;
    }
    // glibc names the errno constant (EACCES), which tells the kind of failure at a glance.
    const char* name = strerrorname_np(error.os_code);
    std::string text = error.message.empty() ? std::string() : escaped(error.message) + ": ";
    text += std::strerror(error.os_code);
    text += " (os error " + std::to_string(error.os_code);
    if (name != nullptr)
        text += std::string(", ") + name;
    return text + ")";
}
