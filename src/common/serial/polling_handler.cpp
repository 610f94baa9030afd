#include "common/serial/polling_handler.h"

#include "common/serial/command.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/logger.h"

#include <exception>

namespace tessara {

PollingHandler::PollingHandler(QObject* parent)
    : QObject(parent), normal_bus_(NormalWidgetSignalBus::instance()), ble_bus_(NormalBLEWidgetSignalBus::instance())
{}

void PollingHandler::process_data_with_flag(const DistributedLine& line)
{
    if (!line.show_to_user) {
        TLOG_DEBUG("[隐藏数据] {}", pipeline_text::line_for_log(line.text, line.mask_in_log));
        return;
    }
    try {
        emit normal_bus_.receive_msg_signal(line.text, DisplayModeEnum::Codes);
        emit ble_bus_.receive_msg_signal(line.text, DisplayModeEnum::Codes);
    } catch (const std::exception& e) {
        TLOG_ERROR("轮询信号发送错误: {}", e.what());
    }
}

void PollingHandler::process_data_with_flag(const QString& line, bool show_to_user)
{
    process_data_with_flag(DistributedLine{line, show_to_user, false});
}

void PollingHandler::process_data(const QString& line)
{
    process_data_with_flag(line, default_show);
}

}  // namespace tessara
