// The interactive configuration run by --configure.
#pragma once

#include <string>

#include "config/settings.hpp"

// Asks for each setting in turn and returns the edited copy; writes nothing to disk. The roots
// are where interface detection looks for its hint.
Settings run_wizard(const Settings& current, const std::string& proc_root = "/proc",
                    const std::string& sys_root = "/sys");
