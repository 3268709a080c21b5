// A stand-in for fontconfig's fc-match, so that tests decide what the font query answers.
#pragma once

#include <optional>
#include <string>

#include "support/temp_dir.hpp"

// A directory under dir holding only an fc-match shell script with the given body (none when
// the body is empty), for a PATH on which it is found first or alone.
std::string stand_in_fc_match(const TempDir& dir, const std::string& body);

// PATH for the length of one test, so that a stand-in fc-match is found first (or none is).
class ScopedPath {
  public:
    explicit ScopedPath(const std::string& value);
    ~ScopedPath();
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

  private:
    std::optional<std::string> saved_;
};
