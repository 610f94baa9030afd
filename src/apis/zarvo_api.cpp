/*
 * Turns dongle operations into ">" command texts and sends them through the base class's
 * run_command, which calls before_send here to echo the text before the pipeline writes it.
 * Queries pass their reply lines to the zarvo_reply readers, with an empty list standing for a
 * failed command. Operations that read no reply do not report a failure to their caller;
 * run_command only logs it.
 */
#include "apis/zarvo_api.h"

#include "apis/command_arguments.h"
#include "apis/zarvo_replies.h"
#include "common/serial/serial_pipeline.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"

namespace tessara {

namespace {
// Ends a command line; the operations append it themselves because the send path adds nothing to
// the text.
const QString kEnd = QStringLiteral("\r\n");
}

ZarvoAPI::ZarvoAPI(QString port, qint32 baudrate)
    : DongleAPI(std::make_unique<ZarvoSerialPipeline>(), std::move(port), baudrate)
{}

ZarvoAPI::ZarvoAPI(SerialPipeline& pipeline, QString port, qint32 baudrate)
    : DongleAPI(pipeline, std::move(port), baudrate)
{}

ZarvoAPI::~ZarvoAPI() = default;

// Called from run_command, so the echo appears even if the write then fails.
void ZarvoAPI::before_send(const QString& command)
{
    // Every command is shown as sent, before anything is written.
    emit NormalBLEWidgetSignalBus::instance().send_msg_signal(command, DisplayModeEnum::Codes);
}

std::optional<QString> ZarvoAPI::execute_command(const QString& command, bool read_response, double timeout,
                                                 std::optional<bool> close_after_run, bool show_cmd, bool sensitive)
{
    const auto lines = run_command(
        command, {.read_response = read_response, .timeout = timeout, .show_cmd = show_cmd, .sensitive = sensitive},
        close_after_run);
    // Nothing is returned for an unread reply, an error and an empty reply alike, so without
    // read_response the result says nothing about success.
    if (!read_response || !lines || lines->isEmpty()) {
        return std::nullopt;
    }
    return lines->join(QLatin1Char('\n'));
}

QString ZarvoAPI::sys_info_get(bool show_cmd)
{
    const auto lines = run_command(QStringLiteral(">Fireware_Version_Get") + kEnd,
                                   {.read_response = true, .show_cmd = show_cmd}, std::nullopt);
    return zarvo_reply::firmware_version(lines.value_or(QStringList()));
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
    // Checked before run_command, whose catch would swallow the error; here it reaches the caller
    // and nothing is echoed or sent. The numeric setters need no such check, as a formatted
    // integer holds no line break.
    command_arguments::require_single_line(address);
    execute_command(QStringLiteral(">SD:Connect=") + address + kEnd, false, 5.0, std::nullopt, show_cmd);
}

void ZarvoAPI::disconnect(std::shared_ptr<WriteNotice> notice)
{
    // Calls run_command directly because execute_command has no parameter for the notice.
    run_command(QStringLiteral(">SD:Connect_Cancel"), {.write_notice = std::move(notice)}, std::nullopt);
}

void ZarvoAPI::reset()
{
    execute_command(QStringLiteral(">SD:Reset") + kEnd);
}

int ZarvoAPI::get_connected_ble_rssi()
{
    const auto lines = run_command(QStringLiteral(">SD:Get_Rssi") + kEnd, {.read_response = true}, std::nullopt);
    return zarvo_reply::rssi(lines.value_or(QStringList()));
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
