// What the program takes from its surroundings: main reads it once and hands it down, so that
// nothing below main reads the environment or names where procfs and sysfs are, and a test
// can point every input at a fixture.
#pragma once

#include <optional>
#include <string>

// Every field has an initializer, so that a test names only the inputs it sets.
struct ProcessInputs {
    std::optional<std::string> home {};    // HOME: the config file, and .Xauthority
    std::optional<std::string> display {}; // DISPLAY
    // XAUTHORITY: nothing when it is not set; set but empty ("") it names no file at all.
    std::optional<std::string> xauthority {};
    std::string proc_root {}; // where procfs is: the route table
    std::string sys_root {};  // where sysfs is: interfaces and their counters
};
