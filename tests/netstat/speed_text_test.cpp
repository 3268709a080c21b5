// The speed texts, exact at every boundary: truncation, half-to-even rounding and carries.
#include "netstat/speed_text.hpp"

#include <cmath>
#include <gtest/gtest.h>

TEST(SpeedText, FormatsEveryBoundary) {
    struct Case {
        double speed;
        const char* text;
    } cases[] = {
        {0, "0"},
        {0.49, "0"},
        {0.5, "0B"},
        {0.99, "0B"},
        {1, "1B"},
        {123.9, "123B"},
        {1023.99, "1023B"},
        {1024, "1.0K"},
        {1075, "1.0K"},
        {1076, "1.1K"},
        {1280, "1.2K"}, // 1.25 K: half to even
        {1792, "1.8K"}, // 1.75 K: half to even
        {10188, "9.9K"},
        {10189, "10.0K"}, // rounds up into the next decade
        {10239, "10.0K"},
        {10240, "10K"},
        {10752, "10K"}, // 10.5 K: half to even
        {11776, "12K"}, // 11.5 K: half to even
        {102399, "100K"},
        {102400, "100K"},
        {1048575, "1023K"}, // truncated, never "1024K"
        {1048576, "1.0M"},
        {1572864, "1.5M"},
        {10485759, "10.0M"},
        {10485760, "10M"},
        {104857600, "100M"},
        {1073741823, "1023M"},
        {1073741824, "1.0G"},
        {10737418239.0, "10.0G"},
        {10737418240.0, "10G"},
        {2199023255552.0, "2048G"},
        {-5, "0"},
        {NAN, "0"},
    };
    for (const auto& [speed, text] : cases)
        EXPECT_EQ(format_speed(speed), text) << speed;
}
