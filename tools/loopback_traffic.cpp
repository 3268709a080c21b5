// Sends UDP datagrams to itself over the loopback interface at a steady rate for a while, so
// that a dock watching lo shows live speeds. Bounded in time and bytes by its arguments.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <iostream>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "base/descriptors.hpp"
#include "base/text_rules.hpp"

namespace {

constexpr const char* USAGE =
    "usage: loopback_traffic BYTES_PER_SECOND SECONDS\n"
    "Sends that many bytes a second over 127.0.0.1 to itself, for that many seconds\n"
    "(at most 100000000 bytes a second and 600 seconds).\n";

constexpr std::uint64_t MAX_RATE = 100'000'000;
constexpr std::uint64_t MAX_SECONDS = 600;
constexpr int TICKS_PER_SECOND = 10;
constexpr std::size_t DATAGRAM_BYTES = 8192;

// The receiver on an ephemeral port and a sender connected to it. Reading everything that
// arrives keeps the receive buffer from filling, so no datagram is dropped before the kernel
// has counted it.
struct LoopbackPair {
    UniqueFd receiver;
    UniqueFd sender;
};

std::optional<LoopbackPair> open_pair() {
    LoopbackPair pair {UniqueFd(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)),
                       UniqueFd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))};
    if (!pair.receiver || !pair.sender)
        return std::nullopt;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(pair.receiver.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(pair.receiver.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        connect(pair.sender.get(), reinterpret_cast<sockaddr*>(&address), length) != 0)
        return std::nullopt;
    return pair;
}

void drain(int fd) {
    std::vector<char> buffer(DATAGRAM_BYTES);
    while (recv(fd, buffer.data(), buffer.size(), 0) > 0) {
    }
}

void sleep_until(timespec& deadline, long nanoseconds) {
    deadline.tv_nsec += nanoseconds;
    while (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_nsec -= 1'000'000'000;
        ++deadline.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<std::uint64_t> rate = argc == 3 ? parse_unsigned(argv[1]) : std::nullopt;
    const std::optional<std::uint64_t> seconds = argc == 3 ? parse_unsigned(argv[2]) : std::nullopt;
    if (!rate || !seconds || *rate > MAX_RATE || *seconds > MAX_SECONDS) {
        std::cerr << USAGE;
        return 2;
    }
    std::optional<LoopbackPair> pair = open_pair();
    if (!pair) {
        std::cerr << "loopback_traffic: cannot open a UDP socket on 127.0.0.1\n";
        return 1;
    }
    const std::vector<char> payload(DATAGRAM_BYTES, 'w');
    const std::uint64_t per_tick = *rate / TICKS_PER_SECOND;
    timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    for (std::uint64_t tick = 0; tick < *seconds * TICKS_PER_SECOND; ++tick) {
        for (std::uint64_t sent = 0; sent < per_tick;) {
            const std::size_t size =
                static_cast<std::size_t>(std::min<std::uint64_t>(DATAGRAM_BYTES, per_tick - sent));
            // A refused or dropped datagram only means a little less traffic this tick.
            if (send(pair->sender.get(), payload.data(), size, 0) < 0 && errno != EINTR)
                break;
            sent += size;
            drain(pair->receiver.get());
        }
        sleep_until(deadline, 1'000'000'000 / TICKS_PER_SECOND);
    }
    return 0;
}
