// The console-bus recorder of the tests survives being destroyed while
// another thread floods the buses (its slots run on the emitting thread).

#include "bus_recorder.h"
#include "sanitizer_build.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tessara::test {
namespace {

TEST(BusRecorder, ARecorderDestroyedDuringAFloodOfLinesLeavesNothingBehind)
{
    if (kThreadSanitizer) {
        // A lifetime probe, for the address sanitizer and the plain build: Qt
        // keeps a slot alive while it runs with atomics that are not
        // instrumented here, so the thread sanitizer cannot see that the
        // slot's end follows its call.
        GTEST_SKIP() << "lifetime probe: not judged by the thread sanitizer";
    }
    auto& normal = NormalWidgetSignalBus::instance();
    auto& ble = NormalBLEWidgetSignalBus::instance();
    // Made before the flood begins; each is destroyed while lines pour in.
    std::vector<std::unique_ptr<BusRecorder>> recorders;
    for (int i = 0; i < 300; ++i) {
        recorders.push_back(std::make_unique<BusRecorder>());
    }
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
    for (auto& recorder : recorders) {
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
