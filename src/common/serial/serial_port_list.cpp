/*
 * Lists the serial ports that Qt finds and adds the extra paths set by the program or by an
 * environment variable. The program's list is shared state behind a mutex, while the variable is
 * read anew on each call. The name and serial-number lists are both cut from available_ports, so
 * they follow its order.
 */
#include "common/serial/serial_port_list.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>

#include <cstdlib>
#include <mutex>

namespace tessara {

namespace {
std::mutex& extra_mutex()
{
    static std::mutex m;
    return m;
}
QStringList& extra_list()
{
    static QStringList list;
    return list;
}
}  // namespace

void SerialPortList::set_extra_ports(const QStringList& paths)
{
    std::lock_guard lock(extra_mutex());
    extra_list() = paths;
}

QStringList SerialPortList::extra_ports()
{
    QStringList out;
    {
        std::lock_guard lock(extra_mutex());
        out = extra_list();
    }
    // The lock is already released here, as it guards the shared list only.
    const QString env = qEnvironmentVariable(kExtraPortsVariable);
    for (const QString& piece : env.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        out.append(piece.trimmed());
    }
    return out;
}

QStringList SerialPortList::available_port_names()
{
    QStringList out;
    for (const auto& info : available_ports()) {
        out.append(info.name);
    }
    return out;
}

QStringList SerialPortList::available_serial_numbers()
{
    QStringList out;
    for (const auto& info : available_ports()) {
        // A port without a serial number still adds an empty entry, which keeps positions in step
        // with the names.
        out.append(info.serial_number);
    }
    return out;
}

QList<SerialPortInfo> SerialPortList::available_ports()
{
    QList<SerialPortInfo> out;
    QSet<QString> seen;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        out.append({info.portName(), info.serialNumber(), info.description(), info.systemLocation()});
        // Both spellings are remembered, so an extra path that repeats a listed port by name or by
        // device file is skipped.
        seen.insert(info.portName());
        seen.insert(info.systemLocation());
    }
    for (const QString& path : extra_ports()) {
        if (path.isEmpty() || seen.contains(path) || !QFileInfo::exists(path)) {
            continue;
        }
        seen.insert(path);
        out.append({path, QString(), QStringLiteral("Extra serial port"), path});
    }
    return out;
}

}  // namespace tessara
