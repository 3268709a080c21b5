// The config file as the tests expect it: where the program keeps it, and its annotated text
// written out key by key.
#pragma once

#include <map>
#include <string>

#include "support/temp_dir.hpp"

// The config file under a temporary HOME.
std::string config_file(const TempDir& home);

// The text written for the default settings, each key's own line replaced where the map names
// the key: {{"size", "size = 128"}} in place of "# size = 96". The interface's line reads
// "# interface = eth0" unless replaced. A key the text does not hold fails the test.
std::string expected_config(const std::map<std::string, std::string>& changed_keys = {});

// The interface's line as this machine's interface detection makes it, for files written by
// the program.
std::string detected_interface_line();
