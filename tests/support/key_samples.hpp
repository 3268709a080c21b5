// One value away from its default for every config key, made from the key table itself, so a
// key added later is covered by the tests that walk the table with no new test.
#pragma once

#include <string>

#include "config/config_keys.hpp"
#include "config/settings.hpp"

// True for a key whose field is in the live part: a reload changes it in a running dock.
bool is_live(const ConfigKey& key);

// The key's sample as a config line gives it: "size = 64".
std::string sample_line(const ConfigKey& key);

// Stores the key's sample into the settings, as reading its sample line would.
void store_sample(Settings& settings, const ConfigKey& key);

// True when the key's field in the settings holds its sample.
bool holds_sample(const Settings& settings, const ConfigKey& key);

// Every key's sample line, one after the other.
std::string every_sample_line();

// The defaults with every key's sample stored. Fails the test when a field of StartupSettings
// or LiveSettings has no key, or when a sample is its key's default: either way a field would
// keep its default and a test that walks the table would not notice it.
Settings every_key_sampled();
