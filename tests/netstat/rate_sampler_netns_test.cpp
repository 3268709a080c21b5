// The sampler against a real interface: a veth pair between two network namespaces of the
// test's own, a known number of bytes sent at a steady rate, and the pair deleted and created
// anew while the sampling runs. Needs root and a kernel with network namespaces and veth.
#include "netstat/rate_sampler.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "support/run_program.hpp"
#include "support/spawned_program.hpp"

namespace {

// A private range, used only inside the test's namespaces.
constexpr const char* SENDER_ADDRESS = "10.213.57.1/30";
constexpr const char* RECEIVER_ADDRESS = "10.213.57.2/30";
constexpr const char* RECEIVER_IP = "10.213.57.2";

constexpr std::size_t PAYLOAD_BYTES = 1000;
// What one datagram adds to rx_bytes: payload, UDP, IPv4 and Ethernet headers.
constexpr std::uint64_t FRAME_BYTES = PAYLOAD_BYTES + 8 + 20 + 14;
constexpr int SAMPLE_PERIOD_MS = 250;

const std::string NAME_PREFIX = "wiregauge-test-";

struct Sample {
    double at = 0.0;       // monotonic seconds, just before the update
    double interval = 0.0; // seconds since the previous reading
    double rx_rate = 0.0;
    double tx_rate = 0.0;
};

double seconds_of(const timespec& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

double now_seconds() {
    return seconds_of(monotonic_now());
}

ProgramResult ip(const std::vector<std::string>& args) {
    ProgramRun run;
    run.program = find_in_path("ip");
    run.args = args;
    return run_program(run);
}

// Two namespaces named after this process, removed again whatever the test does; namespaces
// left by an earlier test process that was killed are removed first.
struct NamespacePair {
    std::string sender = NAME_PREFIX + std::to_string(getpid()) + "-tx";
    std::string receiver = NAME_PREFIX + std::to_string(getpid()) + "-rx";
    std::string sender_link = "wgtx" + std::to_string(getpid());
    std::string receiver_link = "wgrx" + std::to_string(getpid());

    NamespacePair() {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(NAME_PREFIX, 0) != 0)
                continue;
            const std::string owner = name.substr(
                NAME_PREFIX.size(), name.find('-', NAME_PREFIX.size()) - NAME_PREFIX.size());
            if (!std::filesystem::exists("/proc/" + owner))
                ip({"netns", "del", name});
        }
    }
    ~NamespacePair() {
        ip({"netns", "del", sender});
        ip({"netns", "del", receiver});
    }

    // The veth pair with its addresses, up; an empty text when it worked.
    std::string create_link() const {
        const std::vector<std::vector<std::string>> steps = {
            {"-n", sender, "link", "add", sender_link, "type", "veth", "peer", "name",
             receiver_link, "netns", receiver},
            // No IPv6 link-local addresses: their neighbour discovery would be traffic of its own.
            {"-n", sender, "link", "set", sender_link, "addrgenmode", "none"},
            {"-n", receiver, "link", "set", receiver_link, "addrgenmode", "none"},
            {"-n", sender, "addr", "add", SENDER_ADDRESS, "dev", sender_link},
            {"-n", receiver, "addr", "add", RECEIVER_ADDRESS, "dev", receiver_link},
            {"-n", sender, "link", "set", sender_link, "up"},
            {"-n", receiver, "link", "set", receiver_link, "up"},
        };
        for (const auto& step : steps)
            if (const ProgramResult result = ip(step); result.status != 0)
                return "ip " + step[3] + " " + step[4] + " failed: " + result.err;
        return {};
    }

    // rx_bytes of the receiving end as the kernel reports it to ip.
    std::uint64_t received_bytes() const {
        const ProgramResult result =
            ip({"-j", "-s", "-n", receiver, "link", "show", "dev", receiver_link});
        std::smatch match;
        if (!std::regex_search(result.out, match, std::regex(R"("rx":\{"bytes":(\d+))")))
            throw std::runtime_error("no rx bytes in: " + result.out + result.err);
        return std::stoull(match[1]);
    }
};

void enter_namespace(const std::string& name) {
    const int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0)
        _exit(2);
    close(fd);
}

// A child in the receiving namespace with a sysfs of that namespace on its own /sys, sampling
// the interface every period until the control pipe closes, each sample written to the pipe.
pid_t start_sampler(const NamespacePair& pair, const int (&control)[2], const int (&samples)[2]) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    enter_test_child(parent, -1, -1);
    // Only the test keeps the control pipe's writing end, so that closing it stops the child.
    close(control[1]);
    close(samples[0]);
    const int control_fd = control[0];
    const int samples_fd = samples[1];
    enter_namespace(pair.receiver);
    // sysfs shows the interfaces of the namespace it was mounted in.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        umount2("/sys", MNT_DETACH) != 0 || mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
        _exit(3);
    RateSampler sampler = RateSampler::create(pair.receiver_link, "/sys");
    timespec next = monotonic_now();
    while (true) {
        next.tv_nsec += SAMPLE_PERIOD_MS * 1000000L;
        next.tv_sec += next.tv_nsec / 1000000000L;
        next.tv_nsec %= 1000000000L;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
        }
        pollfd control {control_fd, POLLIN, 0};
        if (poll(&control, 1, 0) != 0)
            _exit(0);
        Sample sample;
        sample.at = now_seconds();
        sample.interval = sample.at - seconds_of(sampler.last_time);
        sampler.update();
        sample.rx_rate = sampler.rx_rate;
        sample.tx_rate = sampler.tx_rate;
        if (write(samples_fd, &sample, sizeof sample) != sizeof sample)
            _exit(4);
    }
}

// A child in the sending namespace that sends the datagrams evenly spread over the time.
pid_t start_sender(const NamespacePair& pair, int datagrams, double seconds) {
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    enter_test_child(parent, -1, -1);
    enter_namespace(pair.sender);
    const int sender = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(9); // discard; nobody listens, the frames are counted on arrival
    inet_pton(AF_INET, RECEIVER_IP, &target.sin_addr);
    const std::string payload(PAYLOAD_BYTES, 'w');
    const long step_ns = static_cast<long>(seconds * 1e9 / datagrams);
    timespec next = monotonic_now();
    for (int i = 0; i < datagrams; ++i) {
        if (sendto(sender, payload.data(), payload.size(), 0,
                   reinterpret_cast<const sockaddr*>(&target),
                   sizeof target) != static_cast<ssize_t>(payload.size()))
            _exit(5);
        next.tv_nsec += step_ns;
        next.tv_sec += next.tv_nsec / 1000000000L;
        next.tv_nsec %= 1000000000L;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0) {
        }
    }
    _exit(0);
}

int exit_status(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void pause_for(double seconds) {
    usleep(static_cast<useconds_t>(seconds * 1e6));
}

// Sum of rate times interval over the samples taken in (from, to]: the bytes the rates account
// for.
double bytes_counted(const std::vector<Sample>& samples, double from, double to) {
    double bytes = 0.0;
    for (const Sample& sample : samples)
        if (sample.at > from && sample.at <= to)
            bytes += sample.rx_rate * sample.interval;
    return bytes;
}

} // namespace

TEST(RateSamplerOnVeth, RatesAddUpToTheCounterAndSurviveTheLinkGoingAway) {
    if (geteuid() != 0)
        GTEST_SKIP() << "creating network namespaces needs root";
    if (find_in_path("ip").empty())
        GTEST_SKIP() << "ip not found (install iproute2: run scripts/setup)";
    NamespacePair pair;
    for (const std::string& name : {pair.sender, pair.receiver})
        if (const ProgramResult result = ip({"netns", "add", name}); result.status != 0)
            GTEST_SKIP() << "network namespaces are not available here: " << result.err;
    if (const std::string failure = pair.create_link(); !failure.empty())
        GTEST_SKIP() << "a veth pair cannot be created here: " << failure;

    int control[2];
    int samples[2];
    ASSERT_EQ(pipe2(control, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(samples, O_CLOEXEC), 0);
    const pid_t sampler = start_sampler(pair, control, samples);
    close(control[0]);
    close(samples[1]);

    // Steady traffic between two quiet moments at which the kernel's counter is read.
    constexpr int DATAGRAMS = 1500;
    pause_for(0.4);
    const double quiet_before = now_seconds();
    const std::uint64_t counter_before = pair.received_bytes();
    ASSERT_EQ(exit_status(start_sender(pair, DATAGRAMS, 1.5)), 0) << "the sender failed";
    pause_for(0.6);
    const double quiet_after = now_seconds();
    const std::uint64_t counter_after = pair.received_bytes();

    // The link goes away, the sampling goes on, and the link comes back with traffic.
    ASSERT_EQ(ip({"-n", pair.sender, "link", "del", pair.sender_link}).status, 0);
    const double deleted = now_seconds();
    pause_for(0.8);
    const double recreating = now_seconds();
    ASSERT_EQ(pair.create_link(), "");
    ASSERT_EQ(exit_status(start_sender(pair, DATAGRAMS / 2, 0.75)), 0) << "the sender failed";
    pause_for(0.6);
    const std::uint64_t counter_recreated = pair.received_bytes();
    const double finished = now_seconds();

    close(control[1]);
    std::vector<Sample> taken;
    for (Sample sample; read(samples[0], &sample, sizeof sample) == sizeof sample;)
        taken.push_back(sample);
    close(samples[0]);
    const int sampler_status = exit_status(sampler);
    if (sampler_status == 3)
        GTEST_SKIP() << "a sysfs of the namespace cannot be mounted here";
    ASSERT_EQ(sampler_status, 0) << "the sampling child failed";

    const std::uint64_t change = counter_after - counter_before;
    EXPECT_GE(change, DATAGRAMS * FRAME_BYTES);
    EXPECT_LE(change, DATAGRAMS * FRAME_BYTES * 101 / 100) << "unexpected traffic on the veth";
    EXPECT_NEAR(bytes_counted(taken, quiet_before, quiet_after), static_cast<double>(change),
                change / 100.0);

    double steady_peak = 0.0;
    for (const Sample& sample : taken)
        if (sample.at <= quiet_after)
            steady_peak = std::max(steady_peak, sample.rx_rate);
    std::size_t while_gone = 0;
    for (const Sample& sample : taken) {
        if (sample.at > deleted && sample.at <= recreating) {
            ++while_gone;
            EXPECT_EQ(sample.rx_rate, 0.0) << "at " << sample.at - deleted << " s after deletion";
            EXPECT_EQ(sample.tx_rate, 0.0) << "at " << sample.at - deleted << " s after deletion";
        }
        if (sample.at > recreating) {
            EXPECT_LE(sample.rx_rate, steady_peak * 1.2)
                << "a spike at " << sample.at - recreating << " s after re-creation";
        }
    }
    EXPECT_GE(while_gone, 2u);
    // After re-creation the rates count no more than the new link carried, and they do count it.
    const double counted_again = bytes_counted(taken, recreating, finished);
    EXPECT_LE(counted_again, static_cast<double>(counter_recreated));
    EXPECT_GT(counted_again, 0.0);
}
