/*
 * Gives callers one front for the dongle's serial port: connecting, sending commands and closing
 * are passed on to a SerialManager, whose thread does the port work. The protected constructor
 * makes and owns that manager; the public one borrows the caller's and never deletes it. Both make
 * sure the thread is running before any command can arrive.
 */
#include "common/serial/serial_pipeline.h"

#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/singleton.h"

namespace tessara {

SerialPipeline& SerialPipeline::instance()
{
    return singleton<SerialPipeline>();
}

SerialPipeline::SerialPipeline()
{
    // The buses outlive the pipeline: made before it, destroyed after it.
    NormalWidgetSignalBus::instance();
    NormalBLEWidgetSignalBus::instance();
    owned_manager_ = std::make_unique<SerialManager>();
    serial_manager_ = owned_manager_.get();
    serial_manager_->ensure_started();
}

SerialPipeline::SerialPipeline(SerialManager& manager, QObject* parent) : QObject(parent), serial_manager_(&manager)
{
    serial_manager_->ensure_started();
}

SerialPipeline::~SerialPipeline()
{
    // The manager's destructor stops its thread and waits for its end.
    owned_manager_.reset();
}

bool SerialPipeline::connect_equip(const QString& port, qint32 baudrate)
{
    return serial_manager_->connect_to_device(port, baudrate);
}

bool SerialPipeline::disconnect_equip()
{
    return serial_manager_->disconnect_device();
}

bool SerialPipeline::is_open() const
{
    return serial_manager_->is_connected();
}

QStringList SerialPipeline::execute(const QString& command, const CommandOptions& options)
{
    // The flag chooses the path: true blocks the caller until the manager returns the reply lines,
    // false only queues the command.
    if (options.read_response) {
        return serial_manager_->execute_command_sync(command, options);
    }
    serial_manager_->add_command(command, options);
    return {};
}

void SerialPipeline::send_command_async(const QString& command, const CommandOptions& options)
{
    // A copy, since the caller's options are const; clearing the flag keeps a request for a reply
    // out of the queue.
    CommandOptions queued = options;
    queued.read_response = false;
    serial_manager_->add_command(command, queued);
}

void SerialPipeline::close()
{
    serial_manager_->stop();
}

ZarvoSerialPipeline::ZarvoSerialPipeline(QObject* parent) : SerialPipeline(ZarvoSerialManager::instance(), parent) {}

}  // namespace tessara
