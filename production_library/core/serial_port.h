#pragma once
// A serial port opened by device path (a tty, a USB serial adapter, a
// pseudo-terminal): 8 data bits, no parity, one stop bit, no flow control.
// Reads never wait: they take what has arrived.  Built on Asio's serial_port;
// the kernel's tty buffer keeps what arrives until it is read.

#include <cstddef>
#include <memory>
#include <string>

namespace brennock {

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    /// Opens `device` at `baudRate` (a standard rate; 0 and others are
    /// refused).  False when it is not open afterwards.
    bool Open(const std::string& device, int baudRate);
    bool IsOpen() const;
    /// Closes the port; bytes that arrived and were not read are dropped.
    void Close();

    /// Writes all `count` bytes, continuing a short write for about a
    /// second at most: the count, or -1 when not every byte went out.
    long long WriteData(const void* data, std::size_t count);
    /// Copies up to `count` of the bytes that have arrived: their number,
    /// 0 when nothing has arrived, -1 when the port is not open.
    long long ReadData(void* buffer, std::size_t count);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace brennock
