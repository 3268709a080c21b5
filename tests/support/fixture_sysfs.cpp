// Made-up network interfaces in a sys tree of the test's own.
#include "support/fixture_sysfs.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

// Builds the paths of a fake sys tree and fills in its counter files. counter_file extends
// interface_dir, write_counters writes through counter_file, and make_sysfs calls write_counters
// for each name, so the layout is decided in one place. The counter texts are written exactly as
// given, which lets a test supply malformed ones.
std::string interface_dir(const std::filesystem::path& sys_root, std::string_view interface) {
    return (sys_root / "class/net" / interface).string();
}

std::string counter_file(const std::filesystem::path& sys_root, std::string_view interface,
                         std::string_view counter) {
    return (std::filesystem::path(interface_dir(sys_root, interface)) / "statistics" / counter)
        .string();
}

void write_counters(const std::filesystem::path& sys_root, std::string_view interface,
                    const std::string& rx, const std::string& tx) {
    write_file(counter_file(sys_root, interface, "rx_bytes"), rx);
    write_file(counter_file(sys_root, interface, "tx_bytes"), tx);
}

void make_sysfs(const std::filesystem::path& sys_root, const std::vector<std::string>& interfaces) {
    // Made on its own so that an empty interface list still leaves a class/net directory to scan.
    std::filesystem::create_directories(sys_root / "class/net");
    for (const std::string& name : interfaces)
        write_counters(sys_root, name, "0\n", "0\n");
}
