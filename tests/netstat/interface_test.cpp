// Choosing the interface from fixture proc and sys trees, and the start-up messages about it.
#include "netstat/interface.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "support/capture_stderr.hpp"
#include "support/fixture_sysfs.hpp"
#include "support/temp_dir.hpp"

namespace {

// Ends in a line feed, so text appended to it starts on the second line of the table, where routes
// begin.
const std::string ROUTE_HEADER =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// A proc and sys tree with the given route table (none when absent) and interfaces; an
// interface gets its statistics files.
struct Machine {
    // Must stay declared before proc and sys: members are initialised in declaration order, and
    // both paths are built from it.
    TempDir dir;
    std::string proc = dir / "proc";
    std::string sys = dir / "sys";
    Machine(const std::optional<std::string>& route, const std::vector<std::string>& interfaces) {
        make_sysfs(sys, interfaces);
        // An absent route leaves no file at all, while an empty string writes an empty one, so the
        // two cases stay distinct.
        if (route)
            write_file(proc + "/net/route", *route);
    }
};

} // namespace

// A route counts when its destination is exactly 00000000, and the earliest such row wins. In the
// first case eth0's 0001A8C0 row is passed over, then wlan0 with metric 600 beats the later eth0
// with metric 1. It wins although the listing holds only lo, so detection does not check that a
// routed name exists. Without a usable route, the listing supplies a name other than lo. No case
// lists two such names, so the order among them is not pinned here.
TEST(DetectInterface, DefaultRouteFirstThenTheListing) {
    const struct {
        const char* what;
        std::optional<std::string> route;
        std::vector<std::string> interfaces;
        std::optional<std::string> expected;
    } cases[] = {
        {"first default route wins whatever its metric",
         ROUTE_HEADER + "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t1\t00000000\t0\t0\t0\n",
         {"lo"},
         "wlan0"},
        {"route lines with carriage returns and no final line feed",
         ROUTE_HEADER + "\r\n  usb0 \t00000000\t0\r\nusb1 00000000",
         {},
         "usb0"},
        {"the header line is never a route", "tun0 00000000\nppp0 00000000\n", {}, "ppp0"},
        {"a down route still counts (flags are not looked at)",
         ROUTE_HEADER + "vpn0 00000000 0 0000\n",
         {},
         "vpn0"},
        {"destination must be exactly eight zeros",
         ROUTE_HEADER + "a 0\nb 000000000\nc 0000000\nd\n",
         {"lo", "eth3"},
         "eth3"},
        {"header only falls through to the listing", ROUTE_HEADER, {"lo", "enp3s0"}, "enp3s0"},
        {"empty route table", "", {"enp3s0"}, "enp3s0"},
        {"no route table", std::nullopt, {"enp3s0"}, "enp3s0"},
        {"route table that is not UTF-8 is ignored whole",
         ROUTE_HEADER + "wl\xff 00000000\n",
         {"eth9"},
         "eth9"},
        {"loopback only", ROUTE_HEADER, {"lo"}, std::nullopt},
        {"nothing at all", std::nullopt, {}, std::nullopt},
        {"an entry that is not UTF-8 is replaced",
         std::nullopt,
         {"lo", "e\xfft"},
         "e\xEF\xBF\xBDt"},
    };
    for (const auto& c : cases) {
        Machine machine(c.route, c.interfaces);
        // The label identifies the failing row, since EXPECT_EQ lets the loop carry on to the
        // remaining cases.
        EXPECT_EQ(detect_interface(machine.proc, machine.sys), c.expected) << c.what;
    }
}

TEST(DetectInterface, ListingTakesAnyEntryAndNoSysTreeGivesNothing) {
    Machine machine(std::nullopt, {});
    // Written by hand because a name passed to Machine would also get statistics files; this entry
    // is a plain file without counters, and detection still returns it.
    write_file(machine.sys + "/class/net/bonding_masters", "");
    EXPECT_EQ(detect_interface(machine.proc, machine.sys), "bonding_masters");
    EXPECT_EQ(detect_interface(machine.proc, machine.dir / "missing"), std::nullopt);
}

TEST(ResolveInterface, AnnouncesAndChecksTheCounters) {
    // The default route makes wlan0 the detected name even though eth0 is listed too. Both have
    // counters; eth7 has none, so it serves as the unknown interface.
    Machine machine(ROUTE_HEADER + "wlan0 00000000\n", {"lo", "wlan0", "eth0"});
    const std::string missing = machine.sys + "/class/net/eth7/statistics/rx_bytes";
    const struct {
        // No value asks for detection. An empty string counts as a name given by the caller, so it
        // is looked up as it stands and leaves a double slash in the reported path.
        std::optional<std::string> interface;
        // Quiet drops only the announcement; the "not found" error is still printed.
        bool quiet;
        std::optional<std::string> result;
        std::string err;
    } cases[] = {
        {"eth0", false, "eth0", "wireGauge: interface eth0\n"},
        {std::nullopt, false, "wlan0", "wireGauge: interface wlan0 (auto-detected)\n"},
        {"eth0", true, "eth0", ""},
        {std::nullopt, true, "wlan0", ""},
        {"eth7", false, std::nullopt,
         "wireGauge: interface eth7\nwireGauge: interface 'eth7' not found (no " + missing + ")\n"},
        {"eth7", true, std::nullopt,
         "wireGauge: interface 'eth7' not found (no " + missing + ")\n"},
        {"", true, std::nullopt,
         "wireGauge: interface '' not found (no " + machine.sys +
             "/class/net//statistics/rx_bytes)\n"},
    };
    for (const auto& c : cases) {
        // Created inside the loop and before the call, so the text compared below belongs to this
        // case alone.
        CaptureStderr err;
        EXPECT_EQ(resolve_interface(c.interface, c.quiet, machine.proc, machine.sys), c.result);
        EXPECT_EQ(err.text(), c.err);
    }
}

TEST(ResolveInterface, ADetectedEntryWithoutCountersIsRejected) {
    Machine machine(std::nullopt, {});
    write_file(machine.sys + "/class/net/bonding_masters", "");
    CaptureStderr err;
    // Detection and the counter check are separate steps: the entry is picked and announced first,
    // then rejected for lacking rx_bytes, which gives the two messages in this order.
    EXPECT_EQ(resolve_interface(std::nullopt, false, machine.proc, machine.sys), std::nullopt);
    EXPECT_EQ(err.text(), "wireGauge: interface bonding_masters (auto-detected)\n"
                          "wireGauge: interface 'bonding_masters' not found (no " +
                              machine.sys + "/class/net/bonding_masters/statistics/rx_bytes)\n");
}

TEST(ResolveInterface, NoInterfaceAtAllIsReportedEvenWhenQuiet) {
    // A table with only its header and a listing with only lo leave detection without a candidate.
    Machine machine(ROUTE_HEADER, {"lo"});
    CaptureStderr err;
    EXPECT_EQ(resolve_interface(std::nullopt, true, machine.proc, machine.sys), std::nullopt);
    // With no name to announce or check, this hint is the entire output, and quiet does not
    // silence it.
    EXPECT_EQ(err.text(), "wireGauge: no network interface found\n"
                          "  Use --interface IFACE or set interface in config\n");
}
