// How errors read: the short text for messages and the full description for fatal errors.
#include "base/error.hpp"

#include <cstddef>
#include <cstdio>
#include <cstring>

std::string error_text(const Error& error) {
    if (error.kind != Error::Kind::Os)
        return error.message;
    return std::string(std::strerror(error.os_code)) + " (os error " +
           std::to_string(error.os_code) + ")";
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The C1 controls U+0080..U+009F in UTF-8: a terminal takes U+009B as ESC [.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\u{%02x}", next);
            out += escape;
            ++i;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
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
            if (c < 0x20 || c == 0x7f) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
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
    std::string text = error.message.empty() ? std::string() : error.message + ": ";
    text += std::strerror(error.os_code);
    text += " (os error " + std::to_string(error.os_code);
    if (name != nullptr)
        text += std::string(", ") + name;
    return text + ")";
}
