// Choosing the watched interface: the default route, else the first non-loopback device.
#include "netstat/interface.hpp"

#include <cstddef>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "base/descriptors.hpp"
#include "base/error.hpp"
#include "base/file_reading.hpp"
#include "base/text_rules.hpp"

namespace {

// Room for over 100,000 routes of 128 bytes each; a default route is listed near the top
// anyway, and a larger file counts as no table.
constexpr std::size_t MAX_ROUTE_TABLE_BYTES = std::size_t {16} * 1024 * 1024;

// Lets the unique_ptr below close the directory on each way out of the search. A unique_ptr calls
// its deleter only for a non-null pointer, so closedir never sees the null of a failed opendir.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The first entry other than "lo" in the order the kernel lists them; a listing error ends
// the search empty-handed.
std::optional<std::string> first_non_loopback(const std::string& sys_root) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir((sys_root + "/class/net").c_str()));
    if (!dir)
        return std::nullopt;
    for (;;) {
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr)
            return std::nullopt;
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || name == "lo")
            continue;
        // The name points into the stream's own entry, which is gone once dir closes, so the
        // result must own its characters.
        return utf8_lossy(name);
    }
}

} // namespace

std::optional<std::string> default_route_interface(std::string_view table) {
    // The view is a by-value copy, so consuming it line by line leaves the caller's text as it
    // was.
    take_line(table); // the header
    while (!table.empty()) {
        const std::vector<std::string_view> fields = split_white_space(take_line(table));
        // The size test comes first, so a blank or cut-off line is passed over instead of being
        // read beyond its end. With "eth0 0000A8C0" and then "wlan0 00000000", the first line
        // fails the comparison and the second gives "wlan0".
        if (fields.size() >= 2 && fields[1] == "00000000")
            return std::string(fields[0]);
    }
    return std::nullopt;
}

std::string counter_path(const std::string& sys_root, const std::string& interface,
                         std::string_view counter) {
    return sys_root + "/class/net/" + interface + "/statistics/" + std::string(counter);
}

std::optional<std::string> detect_interface(const std::string& proc_root,
                                            const std::string& sys_root) {
    const std::optional<std::string> table =
        read_text_file(proc_root + "/net/route", MAX_ROUTE_TABLE_BYTES);
    // A table that could not be read and one without a default route end alike: both fall through
    // to the device listing.
    if (auto name = table ? default_route_interface(*table) : std::nullopt)
        return name;
    return first_non_loopback(sys_root);
}

std::optional<std::string> resolve_interface(const std::optional<std::string>& interface,
                                             bool quiet, const std::string& proc_root,
                                             const std::string& sys_root) {
    std::string name;
    if (interface) {
        name = *interface;
        // Quiet silences only the two announcements; the error texts are printed regardless. The
        // announcement precedes the check below, so an interface that turns out to be missing is
        // first named here and then reported as not found.
        if (!quiet)
            print_err("wireGauge: interface " + escaped(name) + "\n");
    } else if (auto detected = detect_interface(proc_root, sys_root)) {
        name = std::move(*detected);
        if (!quiet)
            print_err("wireGauge: interface " + escaped(name) + " (auto-detected)\n");
    } else {
        print_err("wireGauge: no network interface found\n");
        print_err("  Use --interface IFACE or set interface in config\n");
        return std::nullopt;
    }
    const std::string path = counter_path(sys_root, name, "rx_bytes");
    struct stat status;
    // Only the existence of the rx_bytes file is tested, not its contents, and tx_bytes is not
    // looked at. A counter that is missing or unparsable later on shows as a rate of 0 in the
    // sampler.
    if (::stat(path.c_str(), &status) != 0) {
        print_err("wireGauge: interface '" + escaped(name) + "' not found (no " + escaped(path) +
                  ")\n");
        return std::nullopt;
    }
    return name;
}
