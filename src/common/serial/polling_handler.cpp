#include "common/serial/polling_handler.h"

#include "common/console/message.h"
#include "common/serial/command.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/logger.h"
#include "utils/singleton.h"

#include <QPointer>
#include <QThread>

#include <atomic>
#include <exception>
#include <mutex>

namespace tessara {
namespace {

/// One shown line on both buses, as one hand-over to the consoles: those
/// that add it to the console log make one entry between them.
void publish(Message& log, ConsoleSignalBus* normal, ConsoleSignalBus* ble, const QString& line)
{
    const ReceivedLineScope scope(log, line);
    try {
        if (normal != nullptr) {
            emit normal->receive_msg_signal(line, DisplayModeEnum::Codes);
        }
        if (ble != nullptr) {
            emit ble->receive_msg_signal(line, DisplayModeEnum::Codes);
        }
    } catch (const std::exception& e) {
        TLOG_ERROR("轮询信号发送错误: {}", e.what());
    }
}

}  // namespace

/// What the handler and the batches on their way share: the backlog figures.
struct PollingHandler::Shared {
    std::atomic<qint64> waiting{0};
    std::atomic<qint64> largest{0};
    QPointer<NormalWidgetSignalBus> normal;
    QPointer<NormalBLEWidgetSignalBus> ble;
};

/// The lines of one batch.  The port thread fills it, then takes and drops
/// the lock once before sending it; the GUI thread reads it under the lock.
/// (The batch travels through Qt's event queue, whose own lock the thread
/// sanitizer cannot see; this one it sees.)
struct PollingHandler::Batch {
    std::mutex mutex;
    QStringList lines;
};

PollingHandler::PollingHandler(QObject* parent)
    : QObject(parent), normal_bus_(NormalWidgetSignalBus::instance()), ble_bus_(NormalBLEWidgetSignalBus::instance()),
      shared_(std::make_shared<Shared>())
{
    shared_->normal = &normal_bus_;
    shared_->ble = &ble_bus_;
}

PollingHandler::~PollingHandler()
{
    send_batch_();
}

void PollingHandler::begin_batch()
{
    if (QThread::currentThread() != normal_bus_.thread() && !batch_) {
        batch_ = std::make_shared<Batch>();
    }
}

void PollingHandler::end_batch()
{
    send_batch_();
}

void PollingHandler::process_data_with_flag(const DistributedLine& line)
{
    if (!line.show_to_user) {
        TLOG_DEBUG("[隐藏数据] {}", pipeline_text::line_for_log(line.text, line.mask_in_log));
        return;
    }
    if (batch_) {
        batch_->lines.append(line.text);
        return;
    }
    if (QThread::currentThread() == normal_bus_.thread()) {
        publish_now_(line.text);
        return;
    }
    // No batch open: this line travels alone.
    batch_ = std::make_shared<Batch>();
    batch_->lines.append(line.text);
    send_batch_();
}

void PollingHandler::process_data_with_flag(const QString& line, bool show_to_user)
{
    process_data_with_flag(DistributedLine{line, show_to_user, false});
}

void PollingHandler::process_data(const QString& line)
{
    process_data_with_flag(line, default_show);
}

void PollingHandler::publish_now_(const QString& line)
{
    publish(singleton<Message>(), &normal_bus_, &ble_bus_, line);
}

void PollingHandler::send_batch_()
{
    const std::shared_ptr<Batch> batch = std::move(batch_);
    batch_.reset();
    if (!batch || batch->lines.isEmpty()) {
        return;
    }
    const qint64 count = batch->lines.size();
    const qint64 waiting = shared_->waiting.fetch_add(count) + count;
    qint64 largest = shared_->largest.load();
    while (waiting > largest && !shared_->largest.compare_exchange_weak(largest, waiting)) {}
    {
        const std::lock_guard lock(batch->mutex);
    }
    QMetaObject::invokeMethod(
        &normal_bus_,
        [batch, shared = shared_] {
            QStringList lines;
            {
                const std::lock_guard lock(batch->mutex);
                lines.swap(batch->lines);
            }
            Message& log = singleton<Message>();
            for (const QString& line : lines) {
                publish(log, shared->normal.data(), shared->ble.data(), line);
            }
            shared->waiting -= lines.size();
        },
        Qt::QueuedConnection);
}

PollingHandler::Backlog PollingHandler::gui_backlog() const
{
    return {shared_->waiting.load(), shared_->largest.load()};
}

}  // namespace tessara
