// The console-bus recorder of the tests survives being destroyed while
// another thread floods the buses (its slots run on the emitting thread).

#include "bus_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tessara::test {
namespace {

TEST(BusRecorder, ARecorderDestroyedDuringAFloodOfLinesLeavesNothingBehind)
{
    auto& normal = NormalWidgetSignalBus::instance();
    auto& ble = NormalBLEWidgetSignalBus::instance();
    std::atomic<bool> flooding{true};
    std::atomic<long> emitted{0};
    std::thread port([&] {
        const QString line = QStringLiteral("RSSI:-60 a line long enough to be copied each time");
        while (flooding) {
            emit normal.receive_msg_signal(line, DisplayModeEnum::Codes);
            emit ble.receive_msg_signal(line, DisplayModeEnum::Codes);
            emit ble.system_msg_signal(line);
            ++emitted;
        }
    });
    long recorded = 0;
    for (int i = 0; i < 300; ++i) {
        auto recorder = std::make_unique<BusRecorder>();
        const long start = emitted;
        while (emitted - start < 3) {
            std::this_thread::yield();
        }
        recorded += recorder->events().size();
        recorder.reset();  // while the flood goes on
    }
    flooding = false;
    port.join();
    EXPECT_GT(recorded, 0);
}

}  // namespace
}  // namespace tessara::test
