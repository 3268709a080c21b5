// The interactive configuration run by --configure.
#pragma once

#include <string>

#include "config/settings.hpp"

#include <optional>

// Asks for each setting in turn and returns the edited copy; writes nothing to disk. The
// detected interface and the font suggestion are the hints shown when a setting has no value.
Settings run_wizard(const Settings& current, const std::optional<std::string>& detected_interface,
                    std::optional<std::string> font_suggestion);
