#pragma once
// What the main window's two search workers share: the dongle's search is
// started, then every console-log entry added since the last pass is parsed
// for a device (the first pass reads the newest entry), new devices are
// announced, and a stop request ends the loop and the dongle's search.
// Devices come only through the log, where the console puts every received
// line.  A worker runs once; each search gets a new one.

#include "common/console/message.h"
#include "utils/loop_latch.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessara {

class ZoltenQAPI;

class SearchThreadBase : public QThread {
    Q_OBJECT
public:
    /// Longest pause between passes while no entry is added, milliseconds.
    static constexpr int IDLE_WAIT_MSEC = 20;
    /// How long the stop sequence waits for the loop.
    static constexpr int STOP_WAIT_MSEC = 1000;

    /// `mode`: "normal" (timed search) or "quick" (RSSI scan).
    SearchThreadBase(std::shared_ptr<ZoltenQAPI> api, QString mode, QObject* parent = nullptr,
                     Message* message_log = nullptr);
    /// Ends the loop quietly and waits for the thread.
    ~SearchThreadBase() override;

    /// Marks the worker running, then starts its thread.
    void start(Priority priority = InheritPriority);
    /// The stop sequence (GUI thread): clears the flag; while the thread
    /// runs, "Stopping search...", the mode's stop command and a wait of up
    /// to 1 s for the loop.
    void force_stop();
    const QString& mode() const { return mode_; }
    bool is_searching() const { return running_.load(); }

protected:
    void run() override;
    /// Parses one entry's text; true when it held a device not seen before
    /// (the subclass then adds it, announces the list and gives the address
    /// and name in `address` and `name`).
    virtual bool take_device_(const QString& text, QString* address, QString* name) = 0;

    std::shared_ptr<ZoltenQAPI> api_;
    QString mode_;
    Message& message_log_;
    std::atomic<bool> running_{false};

private:
    bool pass_();
    /// Waits up to `timeout_ms` until the loop has ended (or never began) and
    /// the thread has finished; true when it has.
    bool wait_for_loop_(int timeout_ms);

    LoopLatch loop_latch_;
    MessageReader log_reader_{message_log_};  // worker thread only
};

}  // namespace tessara
