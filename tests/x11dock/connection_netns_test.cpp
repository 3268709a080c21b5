// The dock reaching its display where namespaces hide one way to it: over TCP through a host
// name whose first address refuses, the cookie it sends being the one the authority file holds
// for the address reached; and a display above 59535 through its socket's path alone or its
// abstract name alone. Runs as root, with Xvfb.
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <netdb.h>
#include <netinet/in.h>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <xcb/xcb.h>

#include "base/descriptors.hpp"
#include "support/child_process.hpp"
#include "support/dock_under_test.hpp"
#include "support/run_program.hpp"
#include "support/spawned_program.hpp"
#include "support/temp_dir.hpp"
#include "support/x_server.hpp"

namespace {

// Addresses of the test's own on its loopback device: neither is a loopback address, for
// which clients would look up the local entry instead.
constexpr const char* FIRST_ADDRESS = "fd00::1";
constexpr const char* SECOND_ADDRESS = "10.99.0.1";
constexpr const char* HOST = "duo";

constexpr std::uint16_t FAMILY_INTERNET = 0;
constexpr std::uint16_t FAMILY_INTERNET6 = 6;

// The test process moves into a network and mount namespace of its own, and back at the end,
// so that the X server and the dock it starts share them with it: the loopback device, its
// addresses and ports, and an /etc/hosts of the test's own.
struct PrivateNetwork {
    UniqueFd old_network;
    UniqueFd old_mounts;
    UniqueFd old_root;
    UniqueFd old_directory;
    bool entered = false;
    std::string failure; // why there is none, empty when entered

    PrivateNetwork()
        : old_network(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC)),
          old_mounts(::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC)),
          old_root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)),
          old_directory(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
        if (!old_network || !old_mounts || !old_root || !old_directory) {
            failure = "cannot open this process's namespaces: " + std::string(strerror(errno));
            return;
        }
        if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) {
            failure = "unshare failed: " + std::string(strerror(errno));
            return;
        }
        entered = true;
        // The bind mount over /etc/hosts must stay in this namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failure = "cannot make the mounts private: " + std::string(strerror(errno));
    }
    ~PrivateNetwork() {
        // A test process left in the namespace would run its other tests there. Joining a mount
        // namespace moves the root to the namespace's own, out of a chroot (a fresh root the
        // tests run in): the root and the working directory come back as they were.
        if (entered &&
            (::setns(old_network.get(), CLONE_NEWNET) != 0 ||
             ::setns(old_mounts.get(), CLONE_NEWNS) != 0 || ::fchdir(old_root.get()) != 0 ||
             ::chroot(".") != 0 || ::fchdir(old_directory.get()) != 0))
            std::abort();
    }
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;
};

ProgramResult ip(const std::vector<std::string>& args) {
    ProgramRun run;
    run.program = find_in_path("ip");
    run.args = args;
    return run_program(run);
}

// The addresses of the name in the order libxcb tries them (its own hints), as text.
std::vector<std::string> addresses_of(const char* host) {
    addrinfo hints {};
    hints.ai_flags = AI_ADDRCONFIG;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0)
        return {};
    std::vector<std::string> addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* address =
            entry->ai_family == AF_INET6
                ? static_cast<const void*>(
                      &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr)
                : static_cast<const void*>(
                      &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
        ::inet_ntop(entry->ai_family, address, text, sizeof text);
        addresses.emplace_back(text);
    }
    ::freeaddrinfo(found);
    return addresses;
}

// Whether a TCP connection to the address and port is accepted.
bool accepts(const char* address, int port) {
    sockaddr_in6 ipv6 {};
    sockaddr_in ipv4 {};
    const bool is_ipv6 = ::inet_pton(AF_INET6, address, &ipv6.sin6_addr) == 1;
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = htons(static_cast<std::uint16_t>(port));
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(static_cast<std::uint16_t>(port));
    if (!is_ipv6)
        ::inet_pton(AF_INET, address, &ipv4.sin_addr);
    const UniqueFd socket(::socket(is_ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto* peer = is_ipv6 ? reinterpret_cast<const sockaddr*>(&ipv6)
                               : reinterpret_cast<const sockaddr*>(&ipv4);
    return ::connect(socket.get(), peer, is_ipv6 ? sizeof ipv6 : sizeof ipv4) == 0;
}

// An authority file's address field: the address's bytes.
std::string address_bytes(const char* address) {
    unsigned char bytes[16] = {};
    if (::inet_pton(AF_INET6, address, bytes) == 1)
        return std::string(reinterpret_cast<const char*>(bytes), 16);
    ::inet_pton(AF_INET, address, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), 4);
}

TEST(ConnectionOverTcp, SendsTheCookieOfTheAddressReached) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network and mount namespace of the test's own needs root";
    if (find_in_path("ip").empty())
        GTEST_SKIP() << "ip not found (install iproute2: run scripts/setup)";
    const PrivateNetwork network;
    if (!network.failure.empty())
        GTEST_SKIP() << "no namespaces here: " << network.failure;
    const std::vector<std::vector<std::string>> steps = {
        {"link", "set", "lo", "up"},
        {"addr", "add", std::string(FIRST_ADDRESS) + "/128", "dev", "lo", "nodad"},
        {"addr", "add", std::string(SECOND_ADDRESS) + "/32", "dev", "lo"},
    };
    for (const auto& step : steps)
        if (const ProgramResult result = ip(step); result.status != 0)
            GTEST_SKIP() << "ip " << step[0] << " " << step[1] << " failed: " << result.err;

    const TempDir files;
    write_file(files / "hosts", std::string("127.0.0.1 localhost\n") + FIRST_ADDRESS + " " + HOST +
                                    "\n" + SECOND_ADDRESS + " " + HOST + "\n");
    ASSERT_EQ(::mount((files / "hosts").c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    // The order the test is about: the address that refuses comes first.
    ASSERT_EQ(addresses_of(HOST), (std::vector<std::string> {FIRST_ADDRESS, SECOND_ADDRESS}));

    // Xvfb listens on TCP for IPv4 alone, so the first address refuses.
    XServer server("64x64x24", true, {"-listen", "tcp", "-nolisten", "inet6"});
    const std::string number = std::to_string(server.number);
    ASSERT_FALSE(accepts(FIRST_ADDRESS, 6000 + server.number));
    ASSERT_TRUE(accepts(SECOND_ADDRESS, 6000 + server.number));

    // A stale cookie filed for the first address, before the right one for the second.
    write_file(files / "authority",
               authority_entry(FAMILY_INTERNET6, address_bytes(FIRST_ADDRESS), number,
                               "MIT-MAGIC-COOKIE-1", std::string(16, 's')) +
                   authority_entry(FAMILY_INTERNET, address_bytes(SECOND_ADDRESS), number,
                                   "MIT-MAGIC-COOKIE-1", XServer::COOKIE));
    const TempDir home;
    ProgramRun run = dock_program(std::string(HOST) + ":" + number, home);
    run.env["XAUTHORITY"] = files / "authority";
    SpawnedProgram dock(run);
    const std::string running = "wireGauge: running (96x96)\n";
    // A refused dock ends at once: no need to wait out the deadline for its line.
    dock.wait_until([&] { return dock.status || dock.err.find(running) != std::string::npos; });
    EXPECT_NE(dock.err.find(running), std::string::npos) << dock.err;
}

// Whether the installed libxcb opens a display's socket by its abstract name: a forked child
// connects with the socket's path hidden.
bool libxcb_opens_abstract_names(int number) {
    const std::optional<int> status = wait_status_of_forked([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/tmp/.X11-unix", "tmpfs", 0, nullptr) != 0)
            ::_exit(2);
        const std::string display = "unix/:" + std::to_string(number);
        xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
        ::_exit(xcb_connection_has_error(connection) == 0 ? 0 : 1);
    });
    return status && *status == 0;
}

// A display above 59535 has no TCP port, so the dock has its local socket alone, which a
// server offers under two names: the file /tmp/.X11-unix/X<number> and the abstract name of
// the same text, which libxcb tries first. A dock in a network namespace of its own sees no
// abstract name of the server's; one with a /tmp/.X11-unix of its own sees no file.
TEST(ConnectionBeyondTheTcpPorts, ReachesTheLocalSocketByEitherName) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a namespace of the dock's own needs root";
    const std::string unshare = find_in_path("unshare");
    if (unshare.empty())
        GTEST_SKIP() << "unshare not found (install util-linux)";
    const XServer server("64x64x24", false, {}, 61000);
    ASSERT_GT(server.number, 59535);
    const TempDir home;
    const struct {
        const char* name;
        std::vector<std::string> unshare_args; // before the dock's command line
        bool abstract_name;                    // the way in is the abstract name
    } cases[] = {
        {"the socket's file alone", {"--net"}, false},
        {"the abstract name alone",
         {"--mount", "sh", "-c", "mount -t tmpfs tmpfs /tmp/.X11-unix && exec \"$@\"", "sh"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = dock_program(server, home);
        run.args.insert(run.args.begin(), run.program);
        run.args.insert(run.args.begin(), c.unshare_args.begin(), c.unshare_args.end());
        run.program = unshare;
        SpawnedProgram dock(run);
        const std::string running = "wireGauge: running (96x96)\n";
        dock.wait_until([&] { return dock.status || dock.err.find(running) != std::string::npos; });
        if (dock.err.find("unshare failed") != std::string::npos ||
            dock.err.find("mount:") != std::string::npos)
            GTEST_SKIP() << "no namespaces here: " << dock.err;
        const bool connected = dock.err.find(running) != std::string::npos;
        if (!connected && c.abstract_name && !libxcb_opens_abstract_names(server.number))
            GTEST_SKIP() << "the installed libxcb opens no abstract socket names";
        EXPECT_TRUE(connected) << dock.err;
    }
}

} // namespace
