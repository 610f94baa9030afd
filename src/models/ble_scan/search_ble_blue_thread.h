#pragma once
// The BLE scan worker: while a scan runs it turns the Zarvo dongle's scan
// reports into rows of the device store and announces, with
// `blue_found_signal`, that the stored list has changed.  Reports reach it
// only through the console log: the BLE console adds every received line, and
// the worker reads each entry added since the last one it examined (on a
// reader thread of its own, so that a slow write of the store cannot let the
// log's entries run past unread).
//
//   auto worker = new ble_model::SearchBlueThread(api, store);
//   worker->start();          // empties the store, sends the scan start
//   ...
//   worker->force_stop();     // GUI thread: stop line, last check, scan stop
//
// The object lives on the GUI thread; its loop runs on its own thread.  A
// worker runs once; each scan gets a new one.  Not the main window's classic
// search worker of the same class name (home_model::SearchBlueThread, in
// models/home/search_classic_blue_thread.h).

#include "common/console/message.h"
#include "utils/loop_latch.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace tessara {

class BLEDeviceStorage;
class ZarvoAPI;

namespace ble_model {

class SearchBlueThread : public QThread {
    Q_OBJECT
public:
    /// The four counters and the store's row count.
    struct PerformanceStats {
        std::int64_t total_received = 0;
        std::int64_t total_processed = 0;
        std::int64_t signals_sent = 0;
        std::int64_t duplicates_filtered = 0;
        int device_count = 0;
    };

    static constexpr double BATCH_INTERVAL = 0.5;

    /// `api` may be null: the worker then sends no command.  The console log
    /// is the process-wide one unless `message_log` is given.
    SearchBlueThread(std::shared_ptr<ZarvoAPI> api, std::shared_ptr<BLEDeviceStorage> storage,
                     QObject* parent = nullptr, Message* message_log = nullptr);
    /// Shuts the loop down quietly when it still runs.
    ~SearchBlueThread() override;

    /// Marks the worker running, then starts its thread, so a stop that comes
    /// before the loop begins is kept.
    void start(Priority priority = InheritPriority);

    /// The stop sequence (GUI thread): when the loop runs, a "Stop BLE
    /// Search..." system line, the statistics line, the last change check,
    /// the scan stop command and the end of the store's session.  Only the
    /// first call that finds the worker running does it.
    void force_stop();

    /// Ends the loop without a command or a system line and waits up to
    /// `timeout` for the thread; true when it has finished.  For the owner,
    /// before the application goes away.
    bool shutdown(std::chrono::milliseconds timeout = std::chrono::seconds(2));

    PerformanceStats get_performance_stats() const;
    bool is_scanning() const { return running_.load(); }

signals:
    /// The stored device list has changed; listeners re-read the store.
    void blue_found_signal();

protected:
    void run() override;

private:
    /// One pass over the entries the log reader has handed over (waiting a
    /// little for them); true when it had any.
    bool process_entries_();
    /// The change check, and the timers it sets.
    void check_now_();
    /// The log reader's loop: every entry added to the log, into the inbox.
    void read_log_();
    /// Waits until the loop has ended (or never began) and the thread has
    /// finished; false when `timeout` passed first.
    bool wait_for_loop_(std::chrono::milliseconds timeout);
    void _emit_devices_if_changed();
    void _log_performance_stats();

    std::shared_ptr<ZarvoAPI> api_;
    std::shared_ptr<BLEDeviceStorage> storage_;
    Message& message_log_;

    std::atomic<bool> running_{false};
    std::atomic<bool> stop_claimed_{false};
    std::atomic<double> batch_timer_{0.0};
    std::atomic<std::int64_t> total_received_{0};
    std::atomic<std::int64_t> total_processed_{0};
    std::atomic<std::int64_t> signals_sent_{0};
    std::atomic<std::int64_t> duplicates_filtered_{0};

    LoopLatch loop_latch_;

    /// What the log reader hands to the loop: the texts of the entries, in
    /// the order they were added.
    struct Inbox {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<QString> lines;
        bool stop = false;  // the loop has ended: the reader ends too
    };
    Inbox inbox_;

    // Loop state, worker thread only.
    bool change_pending_ = false;  // the store changed since the last check
    std::chrono::steady_clock::time_point last_check_{};
};

}  // namespace ble_model
}  // namespace tessara
