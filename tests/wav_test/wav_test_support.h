#pragma once
// What the WAV test window's tests stand on: a program root with the
// simulated Calderix, stand-in sound devices, and a scripted dongle that
// answers the output-mode query.

#include "../audio/equipment_test_support.h"
#include "fake_sound_devices.h"
#include "log_capture.h"
#include "scripted_dongle.h"
#include "sim_program_root.h"

#include "apis/zolten_api.h"
#include "common/audio/sound_devices.h"
#include "signal_bus/audio_signal_bus.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tessara::test {

inline constexpr unsigned short kVid = 0x04B4;
inline constexpr unsigned short kZovek = 0x1004;

/// Runs the event loop until `condition` holds (true) or `timeout_ms` passed.
template <typename F>
bool eventually(F condition, int timeout_ms = 5000)
{
    return QTest::qWaitFor(condition, timeout_ms);
}

class WavWindowTest : public ::testing::Test {
protected:
    WavWindowTest()
    {
        AudioSignalBus::instance();  // made on this thread, as the program does
        set_sound_devices(fake);
        api = std::make_shared<ZoltenQAPI>(dongle.pipeline(), dongle.port_name());
        EXPECT_TRUE(api->connect());
        answer_mode(QStringLiteral("USB"));
    }
    ~WavWindowTest() override { set_sound_devices(nullptr); }

    /// The dongle's answer to the output-mode query; empty: no answer.
    void answer_mode(const QString& mode)
    {
        if (mode.isEmpty()) {
            dongle.clear_rules();
        } else {
            dongle.on(QStringLiteral(">MODE_GET=?"), {QStringLiteral(">MODE_GET= ") + mode});
        }
    }
    int plug_unit(const char* name = "Quorlix Zovek", const char* serial = "ZV0000000001")
    {
        return root.sim().Plug(-1, kVid, kZovek, name, serial, 1);
    }

    SimProgramRoot root;
    std::shared_ptr<FakeSoundDevices> fake = std::make_shared<FakeSoundDevices>();
    LogCapture log;
    ScriptedDongle dongle;
    std::shared_ptr<ZoltenQAPI> api;
};

}  // namespace tessara::test
