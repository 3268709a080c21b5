// A stand-in for fontconfig's fc-match, so that tests decide what the font query answers.
#pragma once

#include <string>

#include "support/temp_dir.hpp"

// A directory under dir holding only an fc-match shell script with the given body (none when
// the body is empty): the search path on which the font query finds it, or finds none.
std::string stand_in_fc_match(const TempDir& dir, const std::string& body);
