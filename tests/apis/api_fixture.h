#pragma once
// A Zolten or Zarvo command interface connected to the dongle simulator.

#include "dongle_simulator.h"

#include <gtest/gtest.h>

namespace tessara::test {

class SimulatedDongle : public ::testing::Test {
protected:
    explicit SimulatedDongle(sim::DongleKind kind) : sim(kind) {}
    void SetUp() override
    {
        sim.install_default_rules();
        sim.start();
    }
    void TearDown() override { sim.stop(); }

    /// The received commands' bytes once `count` have arrived.
    QList<QByteArray> received(std::size_t count)
    {
        EXPECT_TRUE(sim.wait_for_received(count, 3000));
        return sim.received_bytes();
    }

    sim::DongleSimulator sim;
};

}  // namespace tessara::test
