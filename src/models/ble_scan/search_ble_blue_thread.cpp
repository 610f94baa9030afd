#include "models/ble_scan/search_ble_blue_thread.h"

#include "apis/zarvo_api.h"
#include "common/console/message.h"
#include "common/parsing/value_object_line_readers.h"
#include "cores/vo/ble_blue_vo.h"
#include "models/ble_scan/ble_device_storage.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "utils/logger.h"
#include "utils/singleton.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <pthread.h>

namespace tessara::ble_model {
namespace {

/// The longest the loop and the log reader wait before they look at the flag.
constexpr std::chrono::milliseconds kIdleWait(20);
/// The shortest time between two reads of the log: a burst is taken in a
/// few reads, and at 2 500 entries a second the log's 100 entries last
/// 40 ms, far longer than this.
constexpr std::chrono::milliseconds kReadInterval(5);
/// The shortest time between two change checks after changes of the store,
/// so that a burst of changes reaches the window as a few signals (each makes
/// the window read the store again), not one per pass.
constexpr std::chrono::milliseconds kCheckInterval(25);
/// How long the stop sequence waits for the loop to end.
constexpr std::chrono::milliseconds kStopWait(1000);

double steady_seconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

SearchBlueThread::SearchBlueThread(std::shared_ptr<ZarvoAPI> api, std::shared_ptr<BLEDeviceStorage> storage,
                                   QObject* parent, Message* message_log)
    : QThread(parent), api_(std::move(api)), storage_(std::move(storage)),
      message_log_(message_log != nullptr ? *message_log : singleton<Message>())
{
    setObjectName(QStringLiteral("BLEScanWorker"));
}

SearchBlueThread::~SearchBlueThread()
{
    if (!shutdown()) {
        // A pass is bounded, so the loop ends at its next look at the flag.
        wait();
    }
}

void SearchBlueThread::start(Priority priority)
{
    loop_latch_.mark_started();
    running_ = true;
    QThread::start(priority);
}

bool SearchBlueThread::shutdown(std::chrono::milliseconds timeout)
{
    running_ = false;
    return wait_for_loop_(timeout);
}

bool SearchBlueThread::wait_for_loop_(std::chrono::milliseconds timeout)
{
    // Only the thread's own ending remains once the loop has ended.
    return loop_latch_.wait_for_end(timeout) && wait();
}

void SearchBlueThread::run()
{
    const auto loop_end = loop_latch_.end_guard();

    // A stop that came before the loop began is kept: no session, no command.
    if (!running_) {
        return;
    }
    storage_->start_new_search_session();
    batch_timer_ = steady_seconds();
    TLOG_INFO("开始智能搜索BLE设备(持久化SQLite3版本)");
    if (api_) {
        api_->start_search();
    }
    // The log is read on a thread of its own, which never waits for the
    // store: a write that stalls on the disk (a checkpoint) cannot make the
    // log's 100 entries run past unread.
    std::thread reader([this] { read_log_(); });
    struct Join {
        std::thread& thread;
        SearchBlueThread& worker;
        ~Join()
        {
            {
                std::lock_guard lock(worker.inbox_.mutex);
                worker.inbox_.stop = true;
            }
            thread.join();
        }
    } join{reader, *this};

    last_check_ = std::chrono::steady_clock::now();
    while (running_) {
        const auto pass_start = std::chrono::steady_clock::now();
        try {
            process_entries_();
        } catch (const std::exception& e) {
            TLOG_ERROR("处理BLE设备数据时出错: {}", e.what());
        }
        // Changes of the store are checked at once, unless a check was made
        // less than kCheckInterval ago: then as soon as that time is up.
        if (change_pending_ && pass_start >= last_check_ + kCheckInterval) {
            check_now_();
        }
    }
}

void SearchBlueThread::read_log_()
{
    pthread_setname_np(pthread_self(), "BLEScanLogRead");
    // The first read gives the newest entry, as a scan always has.
    MessageReader reader(message_log_);
    auto next_read = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::lock_guard lock(inbox_.mutex);
            if (inbox_.stop) {
                return;
            }
        }
        std::this_thread::sleep_until(next_read);
        next_read = std::chrono::steady_clock::now() + kReadInterval;
        const MessagesAfter batch = reader.read();
        if (batch.overwritten > 0) {
            TLOG_WARNING("扫描日志新增过快,跳过了 {} 条未读记录", batch.overwritten);
        }
        if (!batch.entries.isEmpty()) {
            {
                std::lock_guard lock(inbox_.mutex);
                for (const NumberedMessage& message : batch.entries) {
                    inbox_.lines.push_back(message.entry.original_msg());
                }
            }
            inbox_.cv.notify_one();
        }
        reader.wait_for_more(kIdleWait);
    }
}

void SearchBlueThread::check_now_()
{
    _emit_devices_if_changed();
    change_pending_ = false;
    last_check_ = std::chrono::steady_clock::now();
    batch_timer_ = steady_seconds();
}

bool SearchBlueThread::process_entries_()
{
    std::deque<QString> lines;
    {
        std::unique_lock lock(inbox_.mutex);
        // Waits for lines, but not past a change check that is due.
        auto until = std::chrono::steady_clock::now() + kIdleWait;
        if (change_pending_) {
            until = std::min(until, last_check_ + kCheckInterval);
        }
        inbox_.cv.wait_until(lock, until, [this] { return !inbox_.lines.empty() || !running_; });
        lines.swap(inbox_.lines);
    }
    if (lines.empty()) {
        return false;
    }

    bool held_report = false;
    for (const QString& line : lines) {
        if (!running_) {
            break;
        }
        const std::optional<BLEBlueVO> device = parse_from_text<BLEBlueVO>(line);
        ++total_received_;
        if (!device || device->device_address().isEmpty()) {
            continue;
        }
        held_report = true;
        if (storage_->add_or_update_device(device)) {
            ++total_processed_;
            change_pending_ = true;
        } else {
            ++duplicates_filtered_;
        }
    }
    if (held_report && !change_pending_ && steady_seconds() - batch_timer_.load() >= BATCH_INTERVAL) {
        check_now_();
    }
    return true;
}

void SearchBlueThread::_emit_devices_if_changed()
{
    try {
        // Whether the stored list differs from the one seen last, told by the
        // store without reading it.
        const BLEDeviceStorage::StoredChange change = storage_->check_stored_change();
        if (change.changed && change.rows > 0) {
            emit blue_found_signal();
            const std::int64_t sent = ++signals_sent_;
            if (sent % 10 == 0) {
                _log_performance_stats();
            }
        }
    } catch (const std::exception& e) {
        TLOG_ERROR("发送设备信号时出错: {}", e.what());
    }
}

void SearchBlueThread::_log_performance_stats()
{
    TLOG_INFO("BLE搜索性能统计 - 接收:{} 处理:{} 信号:{} 去重:{} 设备数:{}", total_received_.load(),
              total_processed_.load(), signals_sent_.load(), duplicates_filtered_.load(), storage_->get_device_count());
}

void SearchBlueThread::force_stop()
{
    // Whether the worker runs is taken before the flag is cleared: a loop
    // that sees the cleared flag first may end before the check below.
    const bool was_running = isRunning();
    running_ = false;
    if (!was_running || stop_claimed_.exchange(true)) {
        return;
    }
    emit NormalBLEWidgetSignalBus::instance().system_msg_signal(QStringLiteral("Stop BLE Search..."));
    _log_performance_stats();
    // The loop may be between its look at the flag and the scan start: the
    // stop command and the end of the session come after the loop has ended.
    wait_for_loop_(kStopWait);
    _emit_devices_if_changed();
    if (api_) {
        api_->stop_search();
    }
    storage_->end_search_session();
    TLOG_INFO("BLE搜索线程已停止,数据保持可用");
}

SearchBlueThread::PerformanceStats SearchBlueThread::get_performance_stats() const
{
    return PerformanceStats{
        .total_received = total_received_.load(),
        .total_processed = total_processed_.load(),
        .signals_sent = signals_sent_.load(),
        .duplicates_filtered = duplicates_filtered_.load(),
        .device_count = storage_->get_device_count(),
    };
}

}  // namespace tessara::ble_model
