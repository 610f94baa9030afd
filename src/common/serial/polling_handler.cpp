#include "common/serial/polling_handler.h"

#include "common/console/console_batch.h"
#include "common/console/message.h"
#include "common/serial/command.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/logger.h"
#include "utils/singleton.h"

#include <QPointer>
#include <QThread>

#include <atomic>
#include <deque>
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

/// What the handler and its delivery share: the batches on their way, in
/// the order they were sent, and the backlog figures.  The port thread puts a
/// batch here under the lock and then asks the delivery, through Qt's event
/// queue, to take one; the lock is what hands the lines over (the thread
/// sanitizer sees it, not Qt's own).
struct PollingHandler::Shared {
    std::mutex mutex;
    std::deque<QStringList> batches;
    std::atomic<qint64> waiting{0};
    std::atomic<qint64> largest{0};
    QPointer<NormalWidgetSignalBus> normal;
    QPointer<NormalBLEWidgetSignalBus> ble;
};

/// On the buses' thread: each call emits the oldest batch waiting.  One call
/// is asked for per batch, so each batch keeps its place among the other
/// queued calls of the port thread.
class LineDelivery : public QObject {
    Q_OBJECT
public:
    explicit LineDelivery(std::shared_ptr<PollingHandler::Shared> shared, QObject* parent = nullptr)
        : QObject(parent), shared_(std::move(shared))
    {}

    Q_INVOKABLE void deliver()
    {
        QStringList lines;
        {
            const std::lock_guard lock(shared_->mutex);
            if (shared_->batches.empty()) {
                return;
            }
            lines = std::move(shared_->batches.front());
            shared_->batches.pop_front();
        }
        Message& log = singleton<Message>();
        {
            // Each line reaches every receiver on its own; the consoles show
            // the batch's lines together when it closes.
            const ConsoleBatch batch;
            for (const QString& line : lines) {
                publish(log, shared_->normal.data(), shared_->ble.data(), line);
            }
        }
        shared_->waiting -= lines.size();
    }

private:
    std::shared_ptr<PollingHandler::Shared> shared_;
};

PollingHandler::PollingHandler(QObject* parent)
    : QObject(parent), normal_bus_(NormalWidgetSignalBus::instance()), ble_bus_(NormalBLEWidgetSignalBus::instance()),
      shared_(std::make_shared<Shared>())
{
    shared_->normal = &normal_bus_;
    shared_->ble = &ble_bus_;
    if (normal_bus_.thread() == QThread::currentThread()) {
        // Kept by the bus, so batches still on their way when this handler
        // goes are delivered all the same.
        delivery_ = new LineDelivery(shared_, &normal_bus_);
    } else {
        delivery_ = new LineDelivery(shared_);
        delivery_->moveToThread(normal_bus_.thread());
    }
}

PollingHandler::~PollingHandler()
{
    send_batch_();
    // After the batches already asked for (a deletion comes after the calls
    // queued before it).
    delivery_->deleteLater();
}

void PollingHandler::begin_batch()
{
    batch_open_ = QThread::currentThread() != normal_bus_.thread();
}

void PollingHandler::end_batch()
{
    send_batch_();
    batch_open_ = false;
}

void PollingHandler::process_data_with_flag(const DistributedLine& line)
{
    if (!line.show_to_user) {
        TLOG_DEBUG("[隐藏数据] {}", pipeline_text::line_for_log(line.text, line.mask_in_log));
        return;
    }
    if (batch_open_) {
        batch_.append(line.text);
        return;
    }
    if (QThread::currentThread() == normal_bus_.thread()) {
        publish_now_(line.text);
        return;
    }
    // No batch open: this line travels alone.
    batch_.append(line.text);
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
    if (batch_.isEmpty()) {
        return;
    }
    const qint64 count = batch_.size();
    const qint64 waiting = shared_->waiting.fetch_add(count) + count;
    qint64 largest = shared_->largest.load();
    while (waiting > largest && !shared_->largest.compare_exchange_weak(largest, waiting)) {}
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->batches.push_back(std::move(batch_));
    }
    batch_ = QStringList();
    QMetaObject::invokeMethod(delivery_, "deliver", Qt::QueuedConnection);
}

PollingHandler::Backlog PollingHandler::gui_backlog() const
{
    return {shared_->waiting.load(), shared_->largest.load()};
}

}  // namespace tessara

#include "polling_handler.moc"
