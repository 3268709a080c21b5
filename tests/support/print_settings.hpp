// Shows a Settings record in a failed expectation as the config text it would be written as.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "config/config_writer.hpp"

inline void PrintTo(const Settings& settings, std::ostream* out) {
    *out << "\n" << config_text(settings, std::nullopt);
}
