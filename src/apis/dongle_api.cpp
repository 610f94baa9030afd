/*
 * Opens and closes a dongle's serial port and runs commands on it, passing the work to a
 * SerialPipeline that is either borrowed or owned. A failed connect reaches the caller as an
 * exception, whereas close and run_command turn standard exceptions into log lines. A derived
 * class hooks into run_command through before_send, which runs ahead of the pipeline's execute.
 */
#include "apis/dongle_api.h"

#include "common/serial/serial_pipeline.h"
#include "cores/errors.h"
#include "utils/logger.h"

#include <exception>

namespace tessara {

DongleAPI::DongleAPI(SerialPipeline& pipeline, QString port, qint32 baudrate)
    : port_(std::move(port)), baudrate_(baudrate), pipeline_(&pipeline)
{}

// pipeline_ is read from owned_pipeline_, which works because the header declares owned_pipeline_
// first and members are initialised in that order.
DongleAPI::DongleAPI(std::unique_ptr<SerialPipeline> pipeline, QString port, qint32 baudrate)
    : port_(std::move(port)), baudrate_(baudrate), owned_pipeline_(std::move(pipeline)),
      pipeline_(owned_pipeline_.get())
{}

// Defined here because the header only forward-declares SerialPipeline, and deleting the owned one
// needs the complete type.
DongleAPI::~DongleAPI() = default;

bool DongleAPI::is_open() const
{
    return pipeline_->is_open();
}

// Returns true or throws, never false. The pipeline's own error text goes to the log; the
// exception carries just the port.
bool DongleAPI::connect()
{
    QString error;
    try {
        if (pipeline_->connect_equip(port_, baudrate_)) {
            TLOG_DEBUG("连接串口成功: {}", port_);
            return true;
        }
        error = QStringLiteral("无法连接到串口: ") + port_;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    TLOG_ERROR("串口连接失败: {}, 错误: {}", port_, error);
    throw ConnectionError(QStringLiteral("无法连接到串口: ") + port_);
}

void DongleAPI::close()
{
    try {
        if (pipeline_->disconnect_equip()) {
            TLOG_INFO("串口 {} 已关闭", port_);
        } else {
            TLOG_WARNING("串口 {} 关闭失败", port_);
        }
    } catch (const std::exception& e) {
        TLOG_ERROR("关闭串口时出错: {}", e.what());
    }
}

QList<SerialPortInfo> DongleAPI::get_all_ports()
{
    return SerialPortList::available_ports();
}

QStringList DongleAPI::get_all_ports_name()
{
    return SerialPortList::available_port_names();
}

QStringList DongleAPI::get_all_ports_serial_number()
{
    return SerialPortList::available_serial_numbers();
}

void DongleAPI::before_send(const QString& /*command*/) {}

std::optional<QStringList> DongleAPI::run_command(const QString& command, const CommandOptions& options,
                                                  std::optional<bool> close_after_run)
{
    if (close_after_run.has_value()) {
        TLOG_WARNING("当前接口不再使用close_after_run参数,请直接使用close方法关闭连接");
    }
    const bool close_after = close_after_run.value_or(false);
    try {
        // Inside the try, so an exception from the hook stops the command from being sent and
        // gives the caller nothing.
        before_send(command);
        QStringList lines = pipeline_->execute(command, options);
        if (close_after) {
            // Has its own try so that a failed close does not discard the reply already received.
            try {
                pipeline_->disconnect_equip();
                TLOG_DEBUG("命令执行后已关闭串口 {}", port_);
            } catch (const std::exception& e) {
                TLOG_ERROR("命令执行后关闭串口时出错: {}", e.what());
            }
        }
        return lines;
    } catch (const std::exception& e) {
        if (close_after) {
            try {
                pipeline_->disconnect_equip();
            } catch (...) {}
        }
        TLOG_ERROR("串口操作失败: {}", e.what());
        return std::nullopt;
    }
}

}  // namespace tessara
