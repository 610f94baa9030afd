#pragma once
// The serial-port layer under the serial pipeline: list the ports of the
// system, open one at a baud rate (8 data bits, no parity, 1 stop bit, no
// flow control), see what waits, read, write, flush, close.
//
// A port object is used in blocking style by one thread only, the thread
// that made it (the pipeline's port thread).  Failures are thrown as
// `SerialPortError`; one whose `device_gone()` is true means the device has
// vanished (a dongle unplugged) and the port is of no further use.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tessara {

/// One serial port of the system.
struct SerialPortInfo {
    /// The name the port is opened by ("ttyUSB0", or a path for an extra port).
    QString name;
    /// The USB serial number; empty for a port without one.
    QString serial_number;
    QString description;
    /// The device file ("/dev/ttyUSB0").
    QString system_location;

    bool operator==(const SerialPortInfo&) const = default;
};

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
    qint32 baudrate = 921600;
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
};

/// Makes a port object on the calling thread.
using SerialPortFactory = std::function<std::unique_ptr<SerialPort>()>;

/// The real port over QSerialPort.
class QtSerialPort final : public SerialPort {
public:
    QtSerialPort();
    ~QtSerialPort() override;

    void open(const QString& name, const SerialPortSettings& settings) override;
    bool is_open() const override;
    qint64 bytes_waiting() override;
    QByteArray read(qint64 count) override;
    void write(const QByteArray& bytes) override;
    void flush() override;
    void close() override;

    static SerialPortFactory factory();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

/// The ports of the system.
class SerialPortList {
public:
    /// Environment variable with extra ports (paths separated by ':'), for
    /// ports that the system does not list, such as pseudo-terminals.
    static constexpr const char* kExtraPortsVariable = "TESSARA_EXTRA_PORTS";

    /// The system's serial ports, then the extra ports (those of
    /// `set_extra_ports`, then those of the environment variable) whose
    /// device file exists, each name once.
    static QList<SerialPortInfo> available_ports();
    /// The names, and the serial numbers, of `available_ports`, in its order.
    static QStringList available_port_names();
    static QStringList available_serial_numbers();
    /// Extra ports kept by the program (a setting); replaces the earlier list.
    static void set_extra_ports(const QStringList& paths);
    static QStringList extra_ports();
};

}  // namespace tessara
