/*
 * Wraps one Asio serial port, hidden behind Impl, and calls the system directly where Asio alone
 * would wait. Open starts from a closed port and reports success only when the device and its
 * settings were all accepted. WriteData and ReadData then use the same descriptor, one within a
 * time limit and the other only for bytes already waiting.
 */
#include "core/serial_port.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>
#include <cerrno>
#include <chrono>

#include "core/platform.h"

namespace brennock {
namespace {

// How long a write may take to get all its bytes out.
constexpr auto kWriteBound = std::chrono::milliseconds(1000);

}  // namespace

struct SerialPort::Impl {
    // io must stand before port: members are built in this order and destroyed in reverse, and the
    // port refers to the context throughout its life.
    asio::io_context io;
    asio::serial_port port{io};
};

SerialPort::SerialPort() : impl_(std::make_unique<Impl>()) {}

SerialPort::~SerialPort()
{
    Close();
}

bool SerialPort::Open(const std::string& device, int baudRate)
{
    // The old port is closed before the arguments are tested, so a refused call also leaves the
    // object closed.
    Close();
    // B0 would hang the line up; Asio knows the other standard rates only.
    if (device.empty() || baudRate <= 0) return false;
    asio::error_code ec;
    impl_->port.open(device, ec);
    if (ec) return false;
    using base = asio::serial_port_base;
    impl_->port.set_option(base::baud_rate(static_cast<unsigned int>(baudRate)), ec);
    if (!ec) impl_->port.set_option(base::character_size(8), ec);
    if (!ec) impl_->port.set_option(base::parity(base::parity::none), ec);
    if (!ec) impl_->port.set_option(base::stop_bits(base::stop_bits::one), ec);
    if (!ec) impl_->port.set_option(base::flow_control(base::flow_control::none), ec);
    if (ec) {
        // A device that opened but refused a setting is closed again, so IsOpen agrees with the
        // false returned.
        Close();
        return false;
    }
    return true;
}

bool SerialPort::IsOpen() const
{
    return impl_->port.is_open();
}

void SerialPort::Close()
{
    if (!impl_->port.is_open()) return;
    ::tcflush(impl_->port.native_handle(), TCIFLUSH);
    asio::error_code ec;
    impl_->port.close(ec);
}

// The result is all or nothing: -1 can also follow after some bytes have gone out, so a caller
// cannot tell from it how many did.
long long SerialPort::WriteData(const void* data, std::size_t count)
{
    if (!IsOpen()) return -1;
    const long long allowance = ThePlatform().SerialWriteAllowance(count);
    if (allowance < 0) return -1;
    const int fd = impl_->port.native_handle();  // non-blocking
    const auto* bytes = static_cast<const char*>(data);
    const auto deadline = std::chrono::steady_clock::now() + kWriteBound;
    std::size_t done = 0;
    bool first = true;
    while (done < count) {
        std::size_t chunk = count - done;
        // The allowance limits only the first write. With count 10 and allowance 4, the first
        // round offers 4 bytes and the next offers the remaining 6; allowance 0 skips the first
        // write and goes to the poll.
        if (first && static_cast<unsigned long long>(allowance) < chunk) chunk = static_cast<std::size_t>(allowance);
        first = false;
        const ssize_t n = chunk == 0 ? 0 : ::write(fd, bytes + done, chunk);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A full buffer or an interrupted call is retried until the deadline; other errors end the
        // write at once.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
    return static_cast<long long>(done);
}

long long SerialPort::ReadData(void* buffer, std::size_t count)
{
    if (!IsOpen()) return -1;
    const int fd = impl_->port.native_handle();
    int waiting = 0;
    // Asking for the number of waiting bytes first keeps read_some from blocking on an empty port.
    // A failed query also gives 0.
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting <= 0 || count == 0) return 0;
    const std::size_t want = static_cast<std::size_t>(waiting) < count ? static_cast<std::size_t>(waiting) : count;
    asio::error_code ec;
    const std::size_t n = impl_->port.read_some(asio::buffer(buffer, want), ec);
    if (ec) return 0;
    return static_cast<long long>(n);
}

}  // namespace brennock
