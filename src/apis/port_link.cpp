/*
 * Opens and closes a serial port through a pipeline supplied by the caller, logging the outcome.
 * Both a refused connection and a standard exception from the pipeline end in the same
 * ConnectionError, while a failed close is only logged.
 */
#include "apis/port_link.h"

#include "common/serial/serial_pipeline.h"
#include "cores/errors.h"
#include "utils/logger.h"

#include <exception>

namespace tessara {

bool connect_pipeline(SerialPipeline& pipeline, const QString& port, qint32 baudrate)
{
    QString error;
    try {
        if (pipeline.connect_equip(port, baudrate)) {
            TLOG_DEBUG("连接串口成功: {}", port);
            return true;
        }
        error = QStringLiteral("无法连接到串口: ") + port;
    } catch (const std::exception& e) {
        // The pipeline's message is kept for the log alone; the exception thrown below names just
        // the port.
        error = QString::fromUtf8(e.what());
    }
    TLOG_ERROR("串口连接失败: {}, 错误: {}", port, error);
    throw ConnectionError(QStringLiteral("无法连接到串口: ") + port);
}

void close_pipeline(SerialPipeline& pipeline, const QString& port)
{
    try {
        if (pipeline.disconnect_equip()) {
            TLOG_INFO("串口 {} 已关闭", port);
        } else {
            TLOG_WARNING("串口 {} 关闭失败", port);
        }
    } catch (const std::exception& e) {
        TLOG_ERROR("关闭串口时出错: {}", e.what());
    }
}

}  // namespace tessara
