#include "apis/zarvo_api.h"

#include "apis/command_arguments.h"
#include "apis/port_link.h"
#include "apis/zarvo_replies.h"
#include "common/serial/serial_pipeline.h"
#include "cores/errors.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "utils/logger.h"

#include <exception>

namespace tessara {

namespace {
const QString kEnd = QStringLiteral("\r\n");
}

ZarvoAPI::ZarvoAPI(QString port, qint32 baudrate)
    : port_(std::move(port)), baudrate_(baudrate), pipeline_(std::make_unique<ZarvoSerialPipeline>())
{}

ZarvoAPI::~ZarvoAPI() = default;

bool ZarvoAPI::is_open() const
{
    return pipeline_->is_open();
}

bool ZarvoAPI::connect()
{
    return connect_pipeline(*pipeline_, port_, baudrate_);
}

void ZarvoAPI::close()
{
    close_pipeline(*pipeline_, port_);
}

QList<SerialPortInfo> ZarvoAPI::get_all_ports()
{
    return SerialPortList::available_ports();
}

QStringList ZarvoAPI::get_all_ports_name()
{
    return SerialPortList::available_port_names();
}

QStringList ZarvoAPI::get_all_ports_serial_number()
{
    return SerialPortList::available_serial_numbers();
}

std::optional<QString> ZarvoAPI::execute_command(const QString& command, bool read_response, double timeout,
                                                 std::optional<bool> close_after_run, bool show_cmd, bool sensitive)
{
    if (close_after_run.has_value()) {
        TLOG_WARNING("当前接口不再使用close_after_run参数,请直接使用close方法关闭连接");
    }
    const bool close_after = close_after_run.value_or(false);
    try {
        // Every command is shown as sent, before anything is written.
        emit NormalBLEWidgetSignalBus::instance().send_msg_signal(command, DisplayModeEnum::Codes);
        const QStringList lines = pipeline_->execute(command, read_response, show_cmd, timeout, sensitive);
        std::optional<QString> result;
        if (read_response && !lines.isEmpty()) {
            result = lines.join(QLatin1Char('\n'));
        }
        if (close_after) {
            try {
                pipeline_->disconnect_equip();
                TLOG_DEBUG("命令执行后已关闭串口 {}", port_);
            } catch (const std::exception& e) {
                TLOG_ERROR("命令执行后关闭串口时出错: {}", e.what());
            }
        }
        return result;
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

QString ZarvoAPI::sys_info_get(bool show_cmd)
{
    const auto reply =
        execute_command(QStringLiteral(">Fireware_Version_Get") + kEnd, true, 5.0, std::nullopt, show_cmd);
    return zarvo_reply::firmware_version(reply.value_or(QString()));
}

void ZarvoAPI::start_search()
{
    execute_command(QStringLiteral(">SD:Scan_Start") + kEnd);
}

void ZarvoAPI::stop_search(bool show_cmd)
{
    execute_command(QStringLiteral(">SD:Scan_Stop") + kEnd, false, 5.0, std::nullopt, show_cmd);
}

void ZarvoAPI::connect_ble_blue(const QString& address, bool show_cmd)
{
    command_arguments::require_single_line(address);
    execute_command(QStringLiteral(">SD:Connect=") + address + kEnd, false, 5.0, std::nullopt, show_cmd);
}

void ZarvoAPI::disconnect()
{
    execute_command(QStringLiteral(">SD:Connect_Cancel"));
}

void ZarvoAPI::reset()
{
    execute_command(QStringLiteral(">SD:Reset") + kEnd);
}

int ZarvoAPI::get_connected_ble_rssi()
{
    const auto reply = execute_command(QStringLiteral(">SD:Get_Rssi") + kEnd, true);
    return reply ? zarvo_reply::rssi(*reply) : 1;
}

void ZarvoAPI::set_conencted_ble_mtu(int value)
{
    execute_command(QStringLiteral(">SD:Update_MTU=") + QString::number(value) + kEnd);
}

void ZarvoAPI::set_tx_power(int value)
{
    execute_command(QStringLiteral(">SD:Set_Tx_Power=") + QString::number(value) + kEnd);
}

}  // namespace tessara
