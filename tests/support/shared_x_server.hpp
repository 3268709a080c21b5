// A test suite whose tests share one X server: started before the first test, stopped after
// the last, with a connection of the test's own for reading the server back.
#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "support/spawned_program.hpp"
#include "support/x_probe.hpp"
#include "support/x_server.hpp"

// Suite is the deriving fixture itself, so that every suite has a server of its own.
template <class Suite, class Base = ::testing::Test> class SharedXServerTest : public Base {
  protected:
    static void SetUpTestSuite() { server = std::make_unique<XServer>("320x240x24"); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { probe = connect_or_throw(server->display()); }
    // The server outlives the test, so the next test must not find this test's dock.
    void TearDown() override {
        EXPECT_TRUE(
            eventually([&] { return find_window_named(probe.get(), "wireGauge") == XCB_NONE; }));
    }

    static inline std::unique_ptr<XServer> server;
    XConnection probe;
};
