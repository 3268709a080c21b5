// Speeds as the short texts on the dock face: "0", "123B", "1.2K", "45M", "1.1G".
#pragma once

#include <string>

std::string format_speed(double bytes_per_second);
