// What the program takes from its surroundings: main reads it once and hands it down, so that
// nothing below main reads the environment or names where procfs, sysfs and the fonts are, and
// a test can point every input at a fixture.
#pragma once

#include <optional>
#include <string>
#include <vector>

// Every field has an initializer, so that a test names only the inputs it sets.
struct ProcessInputs {
    std::optional<std::string> home {};    // HOME: the config file
    std::optional<std::string> display {}; // DISPLAY
    // Where procfs is: the route table, and our own descriptors, which name new files.
    std::string proc_root {};
    std::string sys_root {}; // where sysfs is: interfaces and their counters
    // PATH, or the C library's default without it: where fc-match is found. A record without
    // one finds no program at all, where an empty text would be the current folder, as in PATH.
    std::optional<std::string> search_path {};
    // The font files tried in order when no font is set and fc-match names none that is usable.
    std::vector<std::string> fallback_fonts {};
};
