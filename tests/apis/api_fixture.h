#pragma once
// A Zolten or Zarvo command interface connected to the dongle simulator.

#include "apis/zolten_api.h"
#include "dongle_simulator.h"

#include <memory>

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

/// A ZoltenQAPI connected to a simulated Zolten dongle.
class ConnectedZolten : public SimulatedDongle {
protected:
    ConnectedZolten() : SimulatedDongle(sim::DongleKind::Zolten) {}
    void SetUp() override
    {
        SimulatedDongle::SetUp();
        api = std::make_unique<ZoltenQAPI>(sim.port_path());
        ASSERT_TRUE(api->connect());
    }
    void TearDown() override
    {
        api->close();
        SimulatedDongle::TearDown();
    }
    std::unique_ptr<ZoltenQAPI> api;
};

}  // namespace tessara::test
