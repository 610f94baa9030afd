/*
 * Declares a SerialPort implementation that keeps its QSerialPort inside Impl, so code including
 * it depends on the interface alone.
 */
#pragma once
// The real serial port, over QSerialPort.

#include "common/serial/serial_port.h"

#include <memory>

namespace tessara {

/// The real port over QSerialPort.
class QtSerialPort final : public SerialPort {
public:
    QtSerialPort();
    // Defined in the source file, because destroying the unique_ptr needs the complete Impl.
    ~QtSerialPort() override;

    void open(const QString& name, const SerialPortSettings& settings) override;
    bool is_open() const override;
    qint64 bytes_waiting() override;
    QByteArray read(qint64 count) override;
    void write(const QByteArray& bytes) override;
    void flush() override;
    void close() override;
    QByteArray read_until(const QByteArray& terminator, double timeout) override;

    static SerialPortFactory factory();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessara
