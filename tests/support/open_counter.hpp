// Counting the opens and closes of a file while a program runs, as the kernel reports them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/descriptors.hpp"

// The inotify events of one watched file, or of the files of a watched folder, counted as the
// test takes them in.
struct OpenCounter {
    UniqueFd fd;
    std::size_t opens = 0;
    std::size_t closes_unwritten = 0;

    // Watches the path for the events of the mask (IN_OPEN, IN_CLOSE_NOWRITE); throws when it
    // cannot.
    OpenCounter(const std::string& path, std::uint32_t mask);
};

// Takes in the events so far, without waiting; only_name keeps those of one file of a watched
// folder.
void take_events(OpenCounter& counter, std::string_view only_name = {});

// Waits at most the timeout for an open and takes in the events up to it: true once the count
// of opens has grown. A test that notes the time on return sees the open within the time the
// kernel takes to wake it.
bool wait_for_open(OpenCounter& counter, std::chrono::milliseconds timeout);
