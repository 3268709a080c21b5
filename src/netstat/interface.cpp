// Choosing the watched interface: the default route, else the first non-loopback device.
#include "netstat/interface.hpp"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

#include "text/files.hpp"
#include "text/text_rules.hpp"

namespace {

// The Iface column of the first line whose Destination is 00000000. The first line is the
// kernel's column header; no other column matters, not even whether the route is up.
std::optional<std::string> default_route_interface(const std::string& proc_root) {
    const std::optional<std::string> table = read_text_file(proc_root + "/net/route");
    if (!table)
        return std::nullopt;
    std::string_view rest = *table;
    take_line(rest); // the header
    while (!rest.empty()) {
        const std::vector<std::string_view> fields = split_white_space(take_line(rest));
        if (fields.size() >= 2 && fields[1] == "00000000")
            return std::string(fields[0]);
    }
    return std::nullopt;
}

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
        return utf8_lossy(name);
    }
}

} // namespace

std::string counter_path(const std::string& sys_root, const std::string& interface, std::string_view counter) {
    return sys_root + "/class/net/" + interface + "/statistics/" + std::string(counter);
}

std::optional<std::string> detect_interface(const std::string& proc_root, const std::string& sys_root) {
    if (auto name = default_route_interface(proc_root))
        return name;
    return first_non_loopback(sys_root);
}

std::optional<std::string> resolve_interface(const Settings& settings, const std::string& proc_root,
                                             const std::string& sys_root) {
    std::string name;
    if (settings.interface) {
        name = *settings.interface;
        if (!settings.quiet)
            print_err("wireGauge: interface " + name + "\n");
    } else if (auto detected = detect_interface(proc_root, sys_root)) {
        name = std::move(*detected);
        if (!settings.quiet)
            print_err("wireGauge: interface " + name + " (auto-detected)\n");
    } else {
        print_err("wireGauge: no network interface found\n");
        print_err("  Use --interface IFACE or set interface in config\n");
        return std::nullopt;
    }
    const std::string path = counter_path(sys_root, name, "rx_bytes");
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        print_err("wireGauge: interface '" + name + "' not found (no " + path + ")\n");
        return std::nullopt;
    }
    return name;
}
