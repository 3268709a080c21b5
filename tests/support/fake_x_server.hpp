// A stand-in for an X server on the local socket of a free display, for the answers no real
// server gives: to each client it answers the connection setup request with the given bytes
// and then hangs up.
#pragma once

#include <string>
#include <thread>

#include "base/descriptors.hpp"

struct FakeXServer {
    int number = -1;

    // Listens on the first free display from first_display on.
    explicit FakeXServer(std::string reply, int first_display = 700);
    ~FakeXServer();
    FakeXServer(const FakeXServer&) = delete;
    FakeXServer& operator=(const FakeXServer&) = delete;

    std::string display() const { return std::string(":").append(std::to_string(number)); }

  private:
    std::string reply_;
    UniqueFd listener_;
    UniqueFd stop_read_;
    UniqueFd stop_write_;
    std::thread thread_;

    void serve();
};
