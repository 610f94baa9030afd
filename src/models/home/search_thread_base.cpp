/*
 * A search is one command to the dongle followed by a loop that reads its results from the console
 * log, not from the command's reply. start() sets `running_`, run() repeats pass_() while it stays
 * set, and force_stop() clears it from another thread. The subclass supplies only take_device_,
 * which recognises a device in an entry's text.
 */
#include "models/home/search_thread_base.h"

#include "apis/zolten_api.h"
#include "common/console/message.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/logger.h"
#include "utils/singleton.h"

namespace tessara {

SearchThreadBase::SearchThreadBase(std::shared_ptr<ZoltenQAPI> api, QString mode, QObject* parent, Message* message_log)
    : QThread(parent), api_(std::move(api)), mode_(std::move(mode)),
      message_log_(message_log != nullptr ? *message_log : singleton<Message>())
{}

SearchThreadBase::~SearchThreadBase()
{
    running_ = false;
    if (!wait_for_loop_(STOP_WAIT_MSEC * 5)) {
        wait();
    }
}

void SearchThreadBase::start(Priority priority)
{
    // Both the latch and the flag are set before the thread exists. Were the flag set in run(), it
    // could undo a stop request made just after the start.
    loop_latch_.mark_started();
    running_ = true;
    QThread::start(priority);
}

bool SearchThreadBase::wait_for_loop_(int timeout_ms)
{
    // The time limit applies to the latch alone; once the loop has ended, wait() only covers the
    // short rest of the thread.
    return loop_latch_.wait_for_end(std::chrono::milliseconds(timeout_ms)) && wait();
}

void SearchThreadBase::run()
{
    // Marks the loop as ended on every way out of run(), including the early return below.
    const auto loop_end = loop_latch_.end_guard();
    // A stop that came before the thread got going ends it without a search command being sent.
    if (!running_) {
        return;
    }
    try {
        if (api_) {
            if (mode_ == QStringLiteral("quick")) {
                api_->quick_search_devices();
            } else {
                api_->search_devices(5);
            }
        }
        TLOG_DEBUG("开始搜索设备, 模式: {}", mode_);
    } catch (const std::exception& e) {
        // The loop still runs after a failed start command and reads whatever reaches the log.
        TLOG_ERROR("开始搜索设备失败: {}", e.what());
    }
    while (running_) {
        try {
            // After a pass with entries the log is read again at once; only an empty pass waits,
            // and briefly, so that a cleared flag is soon noticed.
            if (!pass_()) {
                log_reader_.wait_for_more(std::chrono::milliseconds(IDLE_WAIT_MSEC));
            }
        } catch (const std::exception& e) {
            TLOG_ERROR("解析搜索结果出错: {}", e.what());
        }
    }
}

bool SearchThreadBase::pass_()
{
    const MessagesAfter batch = log_reader_.read();
    if (batch.entries.isEmpty()) {
        return false;
    }
    if (batch.overwritten > 0) {
        TLOG_WARNING("搜索日志新增过快,跳过了 {} 条未读记录", batch.overwritten);
    }
    auto& bus = NormalWidgetSignalBus::instance();
    for (const NumberedMessage& message : batch.entries) {
        // A stop takes effect between two entries; the rest of the batch stays unparsed.
        if (!running_) {
            break;
        }
        QString address;
        QString name;
        if (take_device_(message.entry.original_msg(), &address, &name)) {
            emit bus.system_msg_signal(QStringLiteral("Found device: ") + address + QStringLiteral(", Name: ") + name);
        }
    }
    return true;
}

void SearchThreadBase::force_stop()
{
    // Cleared before the stop command goes out, so the loop can already be ending while the dongle
    // is told.
    running_ = false;
    if (!isRunning()) {
        return;
    }
    emit NormalWidgetSignalBus::instance().system_msg_signal(QStringLiteral("Stopping search..."));
    try {
        if (api_) {
            if (mode_ == QStringLiteral("quick")) {
                api_->stop_quick_search();
            } else {
                api_->stop_search();
            }
        }
    } catch (const std::exception& e) {
        TLOG_ERROR("停止搜索失败: {}", e.what());
    }
    if (!wait_for_loop_(STOP_WAIT_MSEC)) {
        TLOG_WARNING("搜索线程未在 {} ms 内结束", STOP_WAIT_MSEC);
    }
}

}  // namespace tessara
