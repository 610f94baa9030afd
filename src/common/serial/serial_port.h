#pragma once
// The serial-port layer under the serial pipeline: open a port at a baud
// rate (8 data bits, no parity, 1 stop bit, no flow control), see what
// waits, read, write, flush, close.  The real port is QtSerialPort
// (qt_serial_port.h); the ports of the system are listed by SerialPortList
// (serial_port_list.h).
//
// A port object is used in blocking style by one thread only, the thread
// that made it (the pipeline's port thread).  Failures are thrown as
// `SerialPortError`; one whose `device_gone()` is true means the device has
// vanished (a dongle unplugged) and the port is of no further use.

#include "cores/constants.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tessara {

class SerialPortError : public std::runtime_error {
public:
    SerialPortError(const QString& text, bool device_gone)
        : std::runtime_error(text.toStdString()), device_gone_(device_gone)
    {}
    QString text() const { return QString::fromUtf8(what()); }
    /// True when the device has gone away (unplugged).
    bool device_gone() const { return device_gone_; }

private:
    bool device_gone_;
};

/// Settings a port is opened with.
struct SerialPortSettings {
    qint32 baudrate = ZOLTEN_DEFAULT_BAUDRATE;
    /// Longest wait of one read for its bytes, in seconds.
    double read_timeout = 0.05;
    /// Longest wait for written bytes to leave, in seconds.
    double write_timeout = 1.0;
};

/// One serial port, used by one thread in blocking style.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    /// Opens `name`; throws SerialPortError (no such port, busy, access denied).
    virtual void open(const QString& name, const SerialPortSettings& settings) = 0;
    virtual bool is_open() const = 0;
    /// Bytes ready to be read now, without waiting.  Throws when the device is gone.
    virtual qint64 bytes_waiting() = 0;
    /// Reads up to `count` bytes that wait (never waits for more).
    virtual QByteArray read(qint64 count) = 0;
    /// Writes every byte and waits until they have left (the write time-out
    /// bounds the wait); throws SerialPortError on failure or time-out.
    virtual void write(const QByteArray& bytes) = 0;
    /// Waits until written bytes have left.
    virtual void flush() = 0;
    virtual void close() = 0;
    /// Reads until `terminator` has arrived or `timeout` seconds have passed,
    /// whichever comes first; gives the bytes read (the terminator included
    /// when it came, nothing after it).  Throws SerialPortError as `read`.
    /// This default polls `bytes_waiting` in short steps; a port that can
    /// wait for its bytes overrides it.
    virtual QByteArray read_until(const QByteArray& terminator, double timeout);
};

/// Makes a port object on the calling thread.
using SerialPortFactory = std::function<std::unique_ptr<SerialPort>()>;

}  // namespace tessara
