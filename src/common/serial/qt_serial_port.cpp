/*
 * Drives a QSerialPort synchronously: each operation moves the bytes itself with zero or bounded
 * waits instead of relying on an event loop. Incoming data reaches the port's buffer through
 * bytes_waiting() or read_until(), and read() then takes it from there; write() returns only once
 * the outgoing buffer has drained. Qt keeps its last error until it is cleared, so the methods
 * clear expected time-outs and turn real errors into a SerialPortError that also says whether the
 * device is gone.
 */
#include "common/serial/qt_serial_port.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <mutex>

#include <poll.h>

namespace tessara {

class QtSerialPort::Impl {
public:
    QSerialPort port;
    SerialPortSettings settings;

    // A hang-up or error on the descriptor, or Qt's resource error, means the
    // device is gone; anything else is a failure of the one operation.
    bool device_gone()
    {
        if (port.error() == QSerialPort::ResourceError || port.error() == QSerialPort::DeviceNotFoundError) {
            return true;
        }
        const int fd = static_cast<int>(port.handle());
        if (fd < 0) {
            return false;
        }
        // The zero time-out makes this a look without waiting. Hang-up, error and
        // invalid-descriptor flags are reported by poll even though only POLLIN is asked for.
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 0) < 0) {
            return false;
        }
        return (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    // The text and the device check come before clearError(), which would wipe the very error both
    // of them read.
    [[noreturn]] void fail()
    {
        const QString text = port.errorString();
        const bool gone = device_gone();
        port.clearError();
        throw SerialPortError(text, gone);
    }

    void wait_written(int timeout_ms)
    {
        QDeadlineTimer deadline(timeout_ms);
        while (port.bytesToWrite() > 0) {
            if (deadline.hasExpired()) {
                port.clearError();
                throw SerialPortError(QStringLiteral("write timed out"), device_gone());
            }
            // Waits at least 1 ms, so a remaining time rounded down to 0 still makes a real wait;
            // the deadline check at the top of the loop then ends it. A time-out of one wait is
            // not a failure in itself.
            if (!port.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
                if (port.error() != QSerialPort::NoError && port.error() != QSerialPort::TimeoutError) {
                    fail();
                }
                port.clearError();
            }
        }
    }
};

QtSerialPort::QtSerialPort() : impl_(std::make_unique<Impl>()) {}

QtSerialPort::~QtSerialPort()
{
    close();
}

void QtSerialPort::open(const QString& name, const SerialPortSettings& settings)
{
    auto& port = impl_->port;
    if (port.isOpen()) {
        port.close();
    }
    // Kept because write() and flush() take their time-out from here long after the open.
    impl_->settings = settings;
    port.setPortName(name);
    port.setBaudRate(settings.baudrate);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        const QString text = port.errorString();
        port.clearError();
        throw SerialPortError(text, false);
    }
    port.clearError();
}

bool QtSerialPort::is_open() const
{
    return impl_->port.isOpen();
}

// The count includes bytes left over from earlier calls, not just those that arrived now. Nothing
// new within the zero wait makes Qt report a time-out, which is the normal idle case and is
// cleared.
qint64 QtSerialPort::bytes_waiting()
{
    auto& port = impl_->port;
    if (!port.isOpen()) {
        throw SerialPortError(QStringLiteral("port not open"), false);
    }
    // Takes what the system holds for us into the port's buffer, at once.
    if (!port.waitForReadyRead(0)) {
        const auto error = port.error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
            impl_->fail();
        }
        port.clearError();
    }
    return port.bytesAvailable();
}

QByteArray QtSerialPort::read(qint64 count)
{
    auto& port = impl_->port;
    QByteArray bytes = port.read(count);
    if (port.error() != QSerialPort::NoError && port.error() != QSerialPort::TimeoutError) {
        impl_->fail();
    }
    return bytes;
}

void QtSerialPort::write(const QByteArray& bytes)
{
    auto& port = impl_->port;
    if (!port.isOpen()) {
        throw SerialPortError(QStringLiteral("port not open"), false);
    }
    const qint64 written = port.write(bytes);
    if (written != bytes.size()) {
        impl_->fail();
    }
    // The setting is in seconds and the wait in milliseconds: 0.5 becomes 500.
    impl_->wait_written(static_cast<int>(impl_->settings.write_timeout * 1000.0));
}

void QtSerialPort::flush()
{
    if (impl_->port.isOpen()) {
        impl_->wait_written(static_cast<int>(impl_->settings.write_timeout * 1000.0));
    }
}

void QtSerialPort::close()
{
    if (impl_->port.isOpen()) {
        impl_->port.close();
    }
    impl_->port.clearError();
}

// Returns the bytes up to and including the terminator, or whatever has been collected when the
// time runs out. An empty terminator matches nothing, so the call then collects until the
// deadline.
QByteArray QtSerialPort::read_until(const QByteArray& terminator, double timeout)
{
    auto& port = impl_->port;
    if (!port.isOpen()) {
        throw SerialPortError(QStringLiteral("port not open"), false);
    }
    QByteArray bytes;
    QDeadlineTimer deadline(static_cast<qint64>(timeout * 1000.0));
    for (;;) {
        if (port.bytesAvailable() > 0) {
            // Takes what the port holds up to the terminator, leaving the rest.
            const QByteArray held = port.peek(port.bytesAvailable());
            // Steps back far enough to find a terminator split between two arrivals. With "\r\n"
            // and 5 bytes collected, the last being '\r', the search starts at 4; a match there
            // makes wanted 4 + 2 - 5 = 1, so just the '\n' is taken from the port.
            const qsizetype from = qMax<qsizetype>(0, bytes.size() - terminator.size() + 1);
            const QByteArray joined = bytes + held;
            const qsizetype at = terminator.isEmpty() ? -1 : joined.indexOf(terminator, from);
            if (at >= 0) {
                const qsizetype wanted = at + terminator.size() - bytes.size();
                bytes.append(port.read(wanted));
                return bytes;
            }
            bytes.append(port.read(held.size()));
        }
        // Tested after the buffer has been emptied, so even a zero time-out returns what the port
        // already held.
        if (deadline.hasExpired()) {
            return bytes;
        }
        if (!port.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
            const auto error = port.error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                impl_->fail();
            }
            port.clearError();
        }
    }
}

SerialPortFactory QtSerialPort::factory()
{
    return [] { return std::make_unique<QtSerialPort>(); };
}

}  // namespace tessara
