// The end of a port thread that is slow to end: held inside a write or a
// close past the bound of a stop.  A stop keeps its bound; a manager that is
// destroyed waits for the thread, so nothing the thread still uses goes first.

#include "bus_recorder.h"
#include "log_capture.h"

#include "common/serial/serial_manager.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tessara::test {
namespace {

const QString kLate = QStringLiteral("串口线程未能及时结束");

/// Shared by the held ports and the test: a gate that holds writes and/or
/// closes until it is opened, and what the ports saw.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool hold_writes = false;
    bool hold_closes = false;
    bool open = false;
    int writes_entered = 0;
    int closes_entered = 0;
    bool writing = false;
    bool closed_during_write = false;
    int closes_off_port_thread = 0;
    int ports_alive = 0;

    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        cv.notify_all();
    }
    void hold(std::unique_lock<std::mutex>& lock)
    {
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
};

/// Opens the gate when it goes, so that a test that fails early does not
/// hold its manager's destruction for ever.  Made after the manager.
struct OpenOnExit {
    Gate& gate;
    ~OpenOnExit() { gate.release(); }
};

/// A port that opens any name, never has bytes, and waits at the gate.
class HeldPort final : public SerialPort {
public:
    explicit HeldPort(std::shared_ptr<Gate> gate) : gate_(std::move(gate))
    {
        std::lock_guard lock(gate_->mutex);
        ++gate_->ports_alive;
    }
    ~HeldPort() override
    {
        std::lock_guard lock(gate_->mutex);
        --gate_->ports_alive;
    }
    void open(const QString&, const SerialPortSettings&) override
    {
        owner_ = std::this_thread::get_id();
        open_ = true;
    }
    bool is_open() const override { return open_; }
    qint64 bytes_waiting() override { return 0; }
    QByteArray read(qint64) override { return {}; }
    void write(const QByteArray&) override
    {
        std::unique_lock lock(gate_->mutex);
        ++gate_->writes_entered;
        gate_->writing = true;
        if (gate_->hold_writes) {
            gate_->hold(lock);
        }
        gate_->writing = false;
    }
    void flush() override {}
    void close() override
    {
        std::unique_lock lock(gate_->mutex);
        ++gate_->closes_entered;
        if (gate_->writing) {
            gate_->closed_during_write = true;
        }
        if (std::this_thread::get_id() != owner_) {
            ++gate_->closes_off_port_thread;
        }
        if (gate_->hold_closes && open_) {
            gate_->hold(lock);
        }
        open_ = false;
    }

    static SerialPortFactory factory(std::shared_ptr<Gate> gate)
    {
        return [gate] { return std::make_unique<HeldPort>(gate); };
    }

private:
    std::shared_ptr<Gate> gate_;
    std::thread::id owner_;
    bool open_ = false;
};

SerialManagerOptions quick(SerialManagerOptions options)
{
    options.idle_pause = 0.001;
    options.pause = 0.0005;
    // The bound of a stop: these and 2 s.
    options.write_timeout = 0.01;
    options.reconnect_pause = 0.01;
    return options;
}

class PortThreadEnd : public ::testing::Test {
protected:
    /// Opens the gate once the log tells that a stop's bound has passed
    /// `count` times; a helper thread, as the test thread is the one held.
    void release_after_late_stops(int count)
    {
        releaser_ = std::thread([this, count] {
            // Generous: only a broken stop makes it matter.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (log.matching(kLate).size() < count && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            saw_late_stop_ = log.matching(kLate).size() >= count;
            gate->release();
        });
    }
    /// True when the gate was opened because the stop's bound had passed.
    bool join_releaser()
    {
        releaser_.join();
        return saw_late_stop_;
    }
    void TearDown() override
    {
        if (releaser_.joinable()) {
            gate->release();
            releaser_.join();
        }
    }
    bool wait_for_writes(int count)
    {
        std::unique_lock lock(gate->mutex);
        return gate->cv.wait_for(lock, std::chrono::seconds(30), [&] { return gate->writes_entered >= count; });
    }

    LogCapture log;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

private:
    std::thread releaser_;
    bool saw_late_stop_ = false;
};

TEST_F(PortThreadEnd, AStopKeepsItsBoundWhileTheThreadIsHeldInAWrite)
{
    gate->hold_writes = true;
    SerialManager manager(HeldPort::factory(gate), PipelineClock::steady(), quick(SerialManagerOptions::zolten()));
    const OpenOnExit open_on_exit{*gate};
    ASSERT_TRUE(manager.connect_to_device(QStringLiteral("COM7"), 921600));
    manager.add_command(QStringLiteral(">STATUS\r\n"));
    ASSERT_TRUE(wait_for_writes(1));

    manager.stop();
    EXPECT_TRUE(manager.isRunning());
    EXPECT_EQ(log.matching(kLate).size(), 1);

    gate->release();
    ASSERT_TRUE(manager.wait(QDeadlineTimer(std::chrono::seconds(30))));
    EXPECT_FALSE(manager.is_serving());
}

TEST_F(PortThreadEnd, DestroyingTheManagerWaitsForAThreadHeldInAWrite)
{
    gate->hold_writes = true;
    auto manager = std::make_unique<SerialManager>(HeldPort::factory(gate), PipelineClock::steady(),
                                                   quick(SerialManagerOptions::zolten()));
    const OpenOnExit open_on_exit{*gate};
    ASSERT_TRUE(manager->connect_to_device(QStringLiteral("COM7"), 921600));
    manager->add_command(QStringLiteral(">STATUS\r\n"));
    ASSERT_TRUE(wait_for_writes(1));

    release_after_late_stops(1);
    manager.reset();
    ASSERT_TRUE(join_releaser()) << "the gate opened before the stop's bound had passed";

    std::lock_guard lock(gate->mutex);
    // The port was neither closed under the write nor by another thread, and
    // it was gone with the manager.
    EXPECT_FALSE(gate->closed_during_write);
    EXPECT_EQ(gate->closes_off_port_thread, 0);
    EXPECT_EQ(gate->closes_entered, 1);
    EXPECT_EQ(gate->ports_alive, 0);
}

TEST_F(PortThreadEnd, DestroyingTheZarvoManagerWaitsForAThreadHeldInTheClose)
{
    BusRecorder bus;
    gate->hold_closes = true;
    auto manager = std::make_unique<ZarvoSerialManager>(HeldPort::factory(gate), PipelineClock::steady(),
                                                        quick(SerialManagerOptions::zarvo()));
    const OpenOnExit open_on_exit{*gate};
    ASSERT_TRUE(manager->connect_to_device(QStringLiteral("COM9"), 921600));

    release_after_late_stops(1);
    manager.reset();
    ASSERT_TRUE(join_releaser()) << "the gate opened before the stop's bound had passed";

    // The end of the run, after the close, was still the Zarvo one: it tells
    // the BLE window that the thread no longer runs.
    EXPECT_EQ(bus.with(QStringLiteral("ble-running:")), QStringList{QStringLiteral("false")});
    std::lock_guard lock(gate->mutex);
    EXPECT_EQ(gate->closes_entered, 1);
    EXPECT_EQ(gate->closes_off_port_thread, 0);
    EXPECT_EQ(gate->ports_alive, 0);
}

}  // namespace
}  // namespace tessara::test
