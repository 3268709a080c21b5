// Listening where libxcb looks first for a local display, and answering like a server would.
#include "support/fake_x_server.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "support/free_display.hpp"

namespace {

constexpr int REQUEST_TIMEOUT_MS = 10000;

// Reads exactly size bytes, or gives up on end of file, an error or the deadline.
bool read_exactly(int fd, char* into, std::size_t size) {
    while (size > 0) {
        pollfd ready {fd, POLLIN, 0};
        if (::poll(&ready, 1, REQUEST_TIMEOUT_MS) <= 0)
            return false;
        const ssize_t got = ::read(fd, into, size);
        if (got <= 0)
            return false;
        into += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The client's setup request: 12 bytes, then the authorization name and data, each padded to
// a multiple of 4; their lengths are in the client's byte order, this machine's.
bool read_setup_request(int fd) {
    char head[12];
    if (!read_exactly(fd, head, sizeof head))
        return false;
    std::uint16_t name_length = 0;
    std::uint16_t data_length = 0;
    std::memcpy(&name_length, head + 6, 2);
    std::memcpy(&data_length, head + 8, 2);
    const auto padded = [](std::size_t n) { return (n + 3) / 4 * 4; };
    std::string rest(padded(name_length) + padded(data_length), '\0');
    return read_exactly(fd, rest.data(), rest.size());
}

} // namespace

FakeXServer::FakeXServer(std::string reply, int first_display) : reply_(std::move(reply)) {
    // Only the abstract name, where libxcb looks first: nothing to clean up on the file
    // system. A name taken between the check and the bind sends it on to the next display.
    for (int candidate = free_display(first_display); !listener_;
         candidate = free_display(candidate + 1)) {
        UniqueFd bound = bind_display_name(candidate);
        if (bound && ::listen(bound.get(), 4) == 0) {
            listener_ = std::move(bound);
            number = candidate;
        }
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    stop_read_ = UniqueFd(ends[0]);
    stop_write_ = UniqueFd(ends[1]);
    thread_ = std::thread([this] { serve(); });
}

FakeXServer::~FakeXServer() {
    stop_write_.reset(); // the reading end sees end of file: time to stop
    thread_.join();
}

void FakeXServer::serve() {
    for (;;) {
        pollfd waiting[2] = {{listener_.get(), POLLIN, 0}, {stop_read_.get(), POLLIN, 0}};
        if (::poll(waiting, 2, -1) < 0 && errno != EINTR)
            return;
        if (waiting[1].revents != 0)
            return;
        if (waiting[0].revents == 0)
            continue;
        const UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client && read_setup_request(client.get()))
            (void)::send(client.get(), reply_.data(), reply_.size(), MSG_NOSIGNAL);
    }
}
