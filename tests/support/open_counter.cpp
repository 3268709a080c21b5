// Counting the opens and closes of a file through inotify.
#include "support/open_counter.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/types.h>
#include <unistd.h>

// Counts opens and unwritten closes by draining a non-blocking inotify descriptor into running
// totals. The watch starts in the constructor, so earlier events are not seen. take_events empties
// the queue into the totals, and wait_for_open alternates poll with that drain until the open
// total moves. Nothing here resets the totals, so a caller compares with an earlier value.
OpenCounter::OpenCounter(const std::string& path, std::uint32_t mask)
    : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!fd || ::inotify_add_watch(fd.get(), path.c_str(), mask) < 0)
        throw std::runtime_error("cannot watch " + path);
}

void take_events(OpenCounter& counter, std::string_view only_name) {
    alignas(inotify_event) char buffer[4096];
    // Reads until the queue is empty, when the non-blocking read gives -1 and ends the loop.
    for (ssize_t got; (got = ::read(counter.fd.get(), buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // len counts the name with its padding, so a 16-byte header with len 16 puts the next
            // event 32 bytes on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // An event on the watched path itself carries no name (len 0), so a name filter drops
            // it.
            if (!only_name.empty() && (event->len == 0 || only_name != event->name))
                continue;
            counter.opens += (event->mask & IN_OPEN) != 0;
            counter.closes_unwritten += (event->mask & IN_CLOSE_NOWRITE) != 0;
        }
}

bool wait_for_open(OpenCounter& counter, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    // Noted before the first drain, so an open already queued ends the wait at once.
    const std::size_t before = counter.opens;
    const Clock::time_point deadline = Clock::now() + timeout;
    take_events(counter);
    while (counter.opens == before) {
        // Rounded up: 0.4 ms left polls for 1 ms, where truncation to 0 would give up early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready {.fd = counter.fd.get(), .events = POLLIN, .revents = 0};
        ::poll(&ready, 1, static_cast<int>(left));
        take_events(counter);
    }
    return true;
}
