// The program's failures, and how they read on standard error.
#pragma once

#include <string>
#include <utility>

struct Error {
    enum class Kind {
        Own, // the program's own message
        Os,  // a failed system call: errno
        X11, // the X connection or protocol
    };
    Kind kind = Kind::Own;
    std::string message; // Own and X11: the text; Os: what was being done (may be empty)
    int os_code = 0;     // Os only: the errno value

    static Error own(std::string message) { return {Kind::Own, std::move(message), 0}; }
    static Error os(int code, std::string doing = {}) { return {Kind::Os, std::move(doing), code}; }
    static Error x11(std::string message) { return {Kind::X11, std::move(message), 0}; }
};

// The error as a plain phrase: the message itself, or for a system error the C library's
// description followed by " (os error N)".
std::string error_text(const Error& error);

// What follows "Error: " on a fatal error: an own message double-quoted with escapes; a system
// error with what was being done, its text, its number and its symbolic name; an X11 failure
// named as such.
std::string describe_fatal(const Error& error);

// A text in double quotes with backslash escapes for quotes, backslashes and every control
// character: \n, \t, \r, \0, \xNN for the other C0 controls and DEL, \u{NN} for the C1 controls
// of UTF-8, \xNN for a byte 0x80..0x9F outside UTF-8, so that a message can never drive the
// terminal it is printed on.
std::string quoted(const std::string& text);
