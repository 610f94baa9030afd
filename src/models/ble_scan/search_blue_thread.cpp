#include "models/ble_scan/search_blue_thread.h"

#include "apis/zarvo_api.h"
#include "common/console/message.h"
#include "common/parsing/value_object_line_readers.h"
#include "cores/vo/ble_blue_vo.h"
#include "models/ble_scan/ble_device_storage.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "utils/logger.h"
#include "utils/singleton.h"

#include <algorithm>
#include <thread>

namespace tessara::ble_model {
namespace {

/// The longest a pass waits for a new log entry before it looks at the flag.
constexpr std::chrono::milliseconds kIdleWait(5);
/// The shortest time from the start of a pass that handled entries to the
/// next pass: a burst is then handled in a few passes, each with one change
/// check (a read of the whole store), instead of one check per entry.  The
/// log holds 100 entries, far more than arrive in this time.
constexpr std::chrono::milliseconds kBusyPassInterval(25);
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
{}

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
    while (running_) {
        const auto pass_start = std::chrono::steady_clock::now();
        bool handled = false;
        try {
            handled = process_entries_();
        } catch (const std::exception& e) {
            TLOG_ERROR("处理BLE设备数据时出错: {}", e.what());
        }
        if (handled) {
            pause_until_(pass_start + kBusyPassInterval);
        }
    }
}

void SearchBlueThread::pause_until_(std::chrono::steady_clock::time_point until) const
{
    // In short steps, so a stop is seen soon.
    while (running_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            until - std::chrono::steady_clock::now(), std::chrono::milliseconds(5)));
    }
}

bool SearchBlueThread::process_entries_()
{
    // The first pass reads the newest entry, as a scan always has.
    const MessagesAfter batch = log_reader_.read();
    if (batch.entries.isEmpty()) {
        log_reader_.wait_for_more(kIdleWait);
        return false;
    }
    if (batch.overwritten > 0) {
        TLOG_WARNING("扫描日志新增过快,跳过了 {} 条未读记录", batch.overwritten);
    }

    bool held_report = false;
    bool changed = false;
    for (const NumberedMessage& message : batch.entries) {
        if (!running_) {
            break;
        }
        const std::optional<BLEBlueVO> device = parse_from_text<BLEBlueVO>(message.entry.original_msg());
        ++total_received_;
        if (!device || device->device_address().isEmpty()) {
            continue;
        }
        held_report = true;
        if (storage_->add_or_update_device(device)) {
            ++total_processed_;
            changed = true;
        } else {
            ++duplicates_filtered_;
        }
    }
    if (held_report) {
        const double now = steady_seconds();
        if (changed || now - batch_timer_.load() >= BATCH_INTERVAL) {
            _emit_devices_if_changed();
            batch_timer_ = now;
        }
    }
    return true;
}

void SearchBlueThread::_emit_devices_if_changed()
{
    try {
        const QList<BLEBlueVO> devices = storage_->get_all_devices_sorted();
        if (storage_->has_data_changed(devices) && !devices.isEmpty()) {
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
