// Made-up network interfaces in a sys tree of the test's own: the counter files the dock reads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The interface's entry under a sys root: class/net/NAME.
std::string interface_dir(const std::filesystem::path& sys_root, std::string_view interface);

// One counter file ("rx_bytes", "tx_bytes") of the interface under a sys root.
std::string counter_file(const std::filesystem::path& sys_root, std::string_view interface,
                         std::string_view counter);

// Writes both counter files of the interface as given, making its entry when it is missing.
void write_counters(const std::filesystem::path& sys_root, std::string_view interface,
                    const std::string& rx, const std::string& tx);

// Makes class/net under the sys root, with an entry for each interface whose counters are zero.
void make_sysfs(const std::filesystem::path& sys_root, const std::vector<std::string>& interfaces);
