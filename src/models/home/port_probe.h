#pragma once
// Finds dongles on serial ports: one probe per port, run side by side on a
// pool of threads, each with a port object of its own used in blocking style
// (never the serial pipeline).  A probe tries its baud rates in order; at
// each rate it opens the port and hands it to the dongle kind's reader,
// which exchanges commands and gives the dongle's label or nothing.
//
//     PortProbe probe({.baudrates = {921600, 115200, 9600}, .reader = read_label});
//     for (const PortProbeResult& found : probe.run(ports)) { ... }  // in finishing order
//
// `exchange` is the reader's tool: it writes a command and reads one reply
// up to a terminator within the read time-out, decoded as strict UTF-8.

#include "common/serial/qt_serial_port.h"
#include "common/serial/serial_port.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessara {

/// One port that answered.
struct PortProbeResult {
    QString port;
    QString label;
    qint32 baudrate = 0;
};

class PortProbe {
public:
    /// Gives the label of the dongle on the open `port`, or nothing; may
    /// throw (the attempt at this rate then fails).
    using Reader = std::function<std::optional<QString>(SerialPort& port, const PortProbe& probe)>;

    struct Options {
        QList<qint32> baudrates;
        Reader reader;
        /// Longest wait of one reply, seconds.
        double read_timeout = 0.3;
        /// Longest wait of one write, seconds.
        double write_timeout = 0.3;
        /// Most threads of the pool.
        int max_threads = 32;
        /// Makes each probe's port object.
        SerialPortFactory factory = QtSerialPort::factory();
    };

    explicit PortProbe(Options options);

    /// Probes every port; the ports that answered, in the order their probes
    /// finished.  Errors of one probe are logged and leave that port out.
    QList<PortProbeResult> run(const QStringList& ports) const;
    /// One port, on the calling thread.
    std::optional<PortProbeResult> probe(const QString& port) const;

    /// Writes `command` (UTF-8) and reads until `terminator` or the read
    /// time-out; the reply decoded as strict UTF-8 and trimmed (empty when
    /// nothing came).  Throws SerialPortError, or InvalidValueError for bytes
    /// that are not UTF-8.
    QString exchange(SerialPort& port, const QString& command, const QByteArray& terminator) const;

    const Options& options() const { return options_; }

private:
    Options options_;
};

}  // namespace tessara
