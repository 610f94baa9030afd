#pragma once
// The serial ports of the system, and extra ports (such as pseudo-terminals)
// that the system does not list.

#include <QList>
#include <QString>
#include <QStringList>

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
