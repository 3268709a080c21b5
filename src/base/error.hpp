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
// description followed by " (os error N)". An own message is escaped as below.
std::string error_text(const Error& error);

// What follows "Error: " on a fatal error: an own message double-quoted with escapes; a system
// error with what was being done (escaped), its text, its number and its symbolic name; an X11
// failure named as such. Own messages and what a system error was doing hold outside text (a
// path, a name) raw: they are escaped here, once. An X11 message quotes its outside parts
// where it is built, since it has quotes of its own.
std::string describe_fatal(const Error& error);

// The one escaping of outside text in a message: a backslash before a backslash, and an
// escape for every control character: \n, \t, \r, \0, \xNN for the other C0 controls
// and DEL, \u{NN} for the C1 controls of UTF-8, \xNN for a byte 0x80..0x9F outside UTF-8, and
// \u{NNNN} for the bidirectional overrides and isolates and the line and paragraph separators.
// A message built with it is one line that can neither drive the terminal it is printed on nor
// make a name read as another.
std::string escaped(const std::string& text);

// The same between double quotes, where a double quote inside is escaped too; elsewhere it
// shows as it is.
std::string quoted(const std::string& text);
