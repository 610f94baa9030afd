// The Pellion units the simulated Calderix plugs when it loads, as
// CALDERIX_SIM_UNITS names them: listed as the program lists units, and
// playing back on their inputs what their outputs play, in volts.  Each case
// runs in a process of its own (the variable is read at load).

#include "../audio/equipment_test_support.h"
#include "sim_program_root.h"

#include "common/audio/audio_analyzer.h"
#include "common/audio/equipment_handler.h"
#include "common/audio/equipment_wav_handler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace tessara::test {
namespace {

struct Variable {
    explicit Variable(const char* value) { ::setenv("CALDERIX_SIM_UNITS", value, 1); }
    ~Variable() { ::unsetenv("CALDERIX_SIM_UNITS"); }
};

QStringList unit_names(EquipmentHandler& handler)
{
    QStringList names;
    for (const auto& entry : handler.available_equipment()) {
        names << entry.name;
    }
    return names;
}

TEST(SimulatedUnits, ThePlugsFollowTheListAndSkipWhatItCannotRead)
{
    Variable units(" Zilvar*2, zovekS ,Nosuch,Zotrin*0,,Zotrin*x");
    SimProgramRoot root;
    EXPECT_EQ(root.sim().DeviceCount(), 3);
    EquipmentHandler handler;
    EXPECT_EQ(unit_names(handler),
              (QStringList{"Zilvar(SIM000000001)", "Zilvar(SIM000000002)", "ZovekS(SIM000000003)"}));
}

TEST(SimulatedUnits, NothingIsPluggedWithoutTheVariable)
{
    ::unsetenv("CALDERIX_SIM_UNITS");
    SimProgramRoot root;
    EXPECT_EQ(root.sim().DeviceCount(), 0);
}

class LoopbackUnit : public ::testing::TestWithParam<const char*> {};

TEST_P(LoopbackUnit, CapturesOnEachInputTheSinePlayedOnItsOutput)
{
    Variable units(GetParam());
    SimProgramRoot root;
    AudioSignalBus::instance();
    BusRecorder bus;
    EquipmentWavHandler handler(0);
    handler.set_playing(true);
    bool played = false;
    bool captured = false;
    std::thread play([&] { played = handler.send_sine_wave_to_equipment(48000, 1000, 0.5); });
    ASSERT_TRUE(bus.wait_for("playing", 1));
    std::thread capture([&] { captured = handler.receive_from_equipment(48000, 500); });
    // A later copy holds the last half second, all of it recorded while the
    // sine played.
    const bool enough = bus.wait_for("buffer", 5);
    handler.set_playing(false);
    play.join();
    capture.join();
    ASSERT_TRUE(enough);
    EXPECT_TRUE(played);
    EXPECT_TRUE(captured);
    const SampleMatrix copy = bus.buffers().at(4);
    ASSERT_EQ(copy.channels(), 2U);
    ASSERT_EQ(copy.samples(), 24000U);
    const auto results = AudioAnalyzer(48000).analyze(copy);
    for (std::size_t channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        EXPECT_NEAR(results[channel].Frequency, 1000.0, 1.0);
        EXPECT_NEAR(results[channel].RMS, 0.5 / std::sqrt(2.0), 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLoopbackModel, LoopbackUnit, ::testing::Values("Zilvar", "Zotrin", "ZovekS"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tessara::test
