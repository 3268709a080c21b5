// The speed texts: powers of 1024, at most five characters below 1024 GiB/s.
#include "netstat/speed_text.hpp"

#include <cmath>
#include <cstdio>

namespace {

// glibc's printf converts the exact binary value and rounds half to even, which is the rounding
// the face promises; a rounded value may carry into the next decade (9.99 gives "10.0").
std::string fixed(double value, int decimals, char unit) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f%c", decimals, value, unit);
    return text;
}

} // namespace

std::string format_speed(double bytes_per_second) {
    // Also true for NaN: a speed that is not a number shows as "0", like no traffic at all.
    if (!(bytes_per_second >= 0.5))
        return "0";
    if (bytes_per_second < 1024.0)
        return std::to_string(static_cast<unsigned>(bytes_per_second)) + "B";

    constexpr double STEP = 0x1p-10; // exact: one unit step is a power of two
    double v = bytes_per_second * STEP;
    char unit = 'K';
    if (v >= 1024.0) {
        v *= STEP;
        unit = 'M';
    }
    if (v >= 1024.0) {
        v *= STEP;
        unit = 'G';
    }
    if (v < 10.0)
        return fixed(v, 1, unit);
    if (v < 100.0 || unit == 'G')
        return fixed(v, 0, unit);
    return std::to_string(static_cast<unsigned>(std::trunc(v))) + unit;
}
