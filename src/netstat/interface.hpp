// Which network interface the dock watches.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the kernel publishes one byte counter of an interface: rx_bytes or tx_bytes.
std::string counter_path(const std::string& sys_root, const std::string& interface,
                         std::string_view counter);

// The Iface column of the first line of a route table (in the format of /proc/net/route) whose
// Destination is 00000000. The first line is the kernel's column header; no other column
// matters, not even whether the route is up.
std::optional<std::string> default_route_interface(std::string_view table);

// The interface of the first default route in /proc/net/route, else the first entry of
// /sys/class/net other than "lo", in the kernel's order. Never fails and never prints.
std::optional<std::string> detect_interface(const std::string& proc_root,
                                            const std::string& sys_root);

// The configured interface, else the detected one, announced unless quiet, checked for an
// rx_bytes counter. Absent after printing why when there is no usable interface (exit status 1).
std::optional<std::string> resolve_interface(const std::optional<std::string>& interface,
                                             bool quiet, const std::string& proc_root,
                                             const std::string& sys_root);
