// Writing the stand-in fc-match script.
#include "support/stand_in_fc_match.hpp"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

std::string stand_in_fc_match(const TempDir& dir, const std::string& body) {
    const std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    if (!body.empty()) {
        write_file(bin + "/fc-match", "#!/bin/sh\n" + body + "\n");
        chmod((bin + "/fc-match").c_str(), 0755);
    }
    return bin;
}

ScopedPath::ScopedPath(const std::string& value) {
    if (const char* old = std::getenv("PATH"))
        saved_ = old;
    setenv("PATH", value.c_str(), 1);
}

ScopedPath::~ScopedPath() {
    if (saved_)
        setenv("PATH", saved_->c_str(), 1);
    else
        unsetenv("PATH");
}
