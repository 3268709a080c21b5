// Writing the stand-in fc-match script.
#include "support/stand_in_fc_match.hpp"

#include <filesystem>
#include <sys/stat.h>

// Creates the bin directory and, for a non-empty body, a script in it, made executable because a
// search through PATH runs only executable files.
std::string stand_in_fc_match(const TempDir& dir, const std::string& body) {
    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    if (!body.empty()) {
        write_file(bin + "/fc-match", "#!/bin/sh\n" + body + "\n");
        chmod((bin + "/fc-match").c_str(), 0755);
    }
    return bin;
}
