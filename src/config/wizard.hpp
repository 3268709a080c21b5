// The interactive configuration run by --configure.
#pragma once

#include "config/settings.hpp"

// Asks for each setting in turn and returns the edited copy; writes nothing to disk.
Settings run_wizard(const Settings& current);
