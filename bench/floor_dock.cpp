// The cheapest program with the dock's idle rhythm, the floor that the side-by-side benchmark
// measures the dock against: an X connection that is polled and a sleep to the next 200 ms mark
// on the monotonic clock. It draws nothing and samples nothing, and starts no child, so no pass
// waits for one (the dock's kernel reaps its click commands).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <xcb/xcb.h>

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "floor_dock: cannot connect to the X server (is DISPLAY set?)\n");
        return 1;
    }
    constexpr long PASS_NS = 200L * 1000 * 1000;
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (true) {
        // One non-blocking read of the X socket, as the dock's event drain makes.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
        if (xcb_connection_has_error(connection) != 0)
            return 0; // the server went away: the run is over
        next.tv_nsec += PASS_NS;
        next.tv_sec += next.tv_nsec / 1000000000L;
        next.tv_nsec %= 1000000000L;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
    }
}
