// The config file as the tests expect it: where the program keeps it, and its annotated text
// written out line by line.
#pragma once

#include <map>
#include <string>

#include "support/temp_dir.hpp"

// The config file under a temporary HOME.
std::string config_file(const TempDir& home);

// The 39 lines written for the default settings, with the given lines (numbered from 1)
// replaced. Line 5 reads "# interface = eth0" unless replaced.
std::string expected_config(const std::map<int, std::string>& changed_lines = {});

// Line 5 as this machine's interface detection makes it, for files written by the program.
std::string detected_interface_line();
