#include "common/serial/serial_port.h"

#include <QDeadlineTimer>
#include <QThread>

namespace tessara {

QByteArray SerialPort::read_until(const QByteArray& terminator, double timeout)
{
    QByteArray bytes;
    QDeadlineTimer deadline(static_cast<qint64>(timeout * 1000.0));
    for (;;) {
        // One byte at a time once data waits, so nothing after the terminator is taken.
        while (bytes_waiting() > 0) {
            bytes.append(read(1));
            if (!terminator.isEmpty() && bytes.endsWith(terminator)) {
                return bytes;
            }
        }
        if (deadline.hasExpired()) {
            return bytes;
        }
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(5, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

}  // namespace tessara
