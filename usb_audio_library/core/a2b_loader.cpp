/*
 * Sends the tail of a configuration header over a serial port to a board and judges the board's
 * text replies. WriteHFileImpl opens and locks the port, sets the line, then hands over to
 * SendA2bConfig, which finds the start offset, sends chunks of up to 3800 bytes and waits in
 * AwaitAcknowledgement after each. That wait appends what arrives to one reply string kept for the
 * whole transfer, and EvaluateA2bNodes splits it only after the last chunk.
 */
#include "core/a2b_loader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/serial_port.hpp>
#include <asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "core/error_codes.h"

namespace calderix {
namespace {

using Clock = std::chrono::steady_clock;

// The port's path: a device name goes below /dev.
std::string PortPath(const char* name)
{
#ifdef _WIN32
    return std::string("\\\\.\\") + name;
#else
    return name[0] == '/' ? std::string(name) : std::string("/dev/") + name;
#endif
}

// 115 200 baud, 8N1; no echo, canonical mode, signals or CR/LF translation;
// flow control and the rest as found.
void ApplyLineSettings(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        // Failures here are only printed: the function returns nothing, so the transfer goes on
        // with the line as it was found.
        std::fputs("Error getting state\n", stderr);
        return;
    }
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    tio.c_cflag = (tio.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB)) | CS8 | CREAD | CLOCAL;
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | OCRNL | ONLRET);
    // With both at 0, read returns at once with whatever is there, so ReadPiece does its waiting
    // in poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) std::fputs("Error setting state\n", stderr);
}

// Reads up to `size` bytes: the first byte is waited for up to 10 ms per
// byte asked plus 50 ms, the read ends 50 ms after the last byte, and never
// past `deadline`.  The count, or -1 when the read failed.
int ReadPiece(int fd, char* to, int size, Clock::time_point deadline)
{
    int got = 0;
    // For the 255 bytes AwaitAcknowledgement asks, the first wait is 10 * 255 + 50 = 2600 ms,
    // unless the deadline comes sooner.
    auto limit = std::min(deadline, Clock::now() + std::chrono::milliseconds(10 * size + 50));
    while (got < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (ready == 0) break;
        if ((p.revents & (POLLERR | POLLNVAL)) != 0) return -1;
        const ssize_t n = ::read(fd, to + got, static_cast<std::size_t>(size - got));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return -1;
        }
        // After a hang-up, bytes already taken are still handed over; only an empty result counts
        // as a failure.
        if (n == 0) {
            if ((p.revents & POLLHUP) != 0) return got > 0 ? got : -1;
            break;
        }
        got += static_cast<int>(n);
        limit = std::min(deadline, Clock::now() + std::chrono::milliseconds(50));
    }
    return got;
}

// Truncation makes the first difference of 3 appear after 2 to 3 real seconds, depending on where
// in a second the wait began.
long long WholeSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
}

// Waits for the board's acknowledgement of one chunk, collecting what it
// sends; 2 to 3 seconds at most.
void AwaitAcknowledgement(int fd, std::string& replies)
{
    char reply[256] = {};
    const long long started = WholeSeconds();
    const Clock::time_point deadline =
        Clock::time_point(std::chrono::seconds(started + 3));  // the clock has passed started + 2
    while (!(reply[0] == 'O' || reply[1] == 'K')) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int n = ReadPiece(fd, reply, 255, deadline);
        if (n < 0) {
            std::fputs("Error reading from serial port\n", stderr);
            return;
        }
        if (n > 0) {
            reply[n] = '\0';
            const std::string piece(reply);  // up to its first zero byte
            replies += piece;
            std::fputs(piece.c_str(), stdout);
            std::fflush(stdout);
            continue;
        }
        // Giving up here is not reported; SendA2bConfig goes on with the next chunk and lets the
        // collected replies decide.
        if (WholeSeconds() - started > 2) return;
    }
}

int SendA2bConfig(asio::serial_port& port, const char* headerPath)
{
    // Binary mode keeps byte offsets true, since FindA2bPayload counts bytes and seekg uses its
    // result.
    std::ifstream header(headerPath, std::ios::binary);
    if (!header) return err::OpenFile;
    const std::optional<long long> start = FindA2bPayload(header);
    if (!start) return err::ReadFile;
    header.clear();
    header.seekg(*start);
    const int fd = port.native_handle();
    std::string replies;
    std::vector<char> chunk(kA2bChunkBytes);
    for (;;) {
        header.read(chunk.data(), kA2bChunkBytes);
        // A payload of 9000 bytes goes out as 3800, 3800 and 1400; the short chunk ends the loop
        // after its wait, while an exact multiple of 3800 ends on the next, empty read.
        const std::streamsize n = header.gcount();
        if (n <= 0) break;
        asio::error_code ec;
        asio::write(port, asio::buffer(chunk.data(), static_cast<std::size_t>(n)), ec);
        if (ec) return err::WriteFile;
        AwaitAcknowledgement(fd, replies);
        if (n < kA2bChunkBytes) break;
    }
    const std::vector<bool> nodes = EvaluateA2bNodes(replies);
    if (nodes.empty()) return err::SlaveNodeNotFound;
    // A node marked Error changes only the printed line; the result stays 0 as long as one node
    // was reported.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        std::printf("Node %zu%s", i, nodes[i] ? " OK\n" : " Error\n");
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace

std::optional<long long> FindA2bPayload(std::istream& header)
{
    const std::string key = kA2bKey;
    long long lineStart = 0;
    std::string line;
    while (std::getline(header, line)) {
        const bool ended = !header.eof();  // a line feed ended it
        const long long next = lineStart + static_cast<long long>(line.size()) + (ended ? 1 : 0);
        const std::size_t at = line.find(key);
        // With the line at offset 100, 60 characters long plus its line feed, next is 161; a key
        // at column 6 gives 155.
        if (at != std::string::npos) return next - static_cast<long long>(at);
        lineStart = next;
    }
    return std::nullopt;
}

bool IsA2bAcknowledgement(const std::string& piece)
{
    return (!piece.empty() && piece[0] == 'O') || (piece.size() > 1 && piece[1] == 'K');
}

std::vector<bool> EvaluateA2bNodes(const std::string& replies)
{
    std::vector<bool> nodes;
    const std::string mark = "0x17:";
    for (std::size_t at = replies.find(mark); at != std::string::npos;) {
        const std::size_t next = replies.find(mark, at + mark.size());
        const std::string piece = replies.substr(at, next == std::string::npos ? std::string::npos : next - at);
        // The piece keeps its mark, whose own colon counts: "0x17:18" is true and "0x17:00" false.
        // Text before the first mark is ignored.
        nodes.push_back(piece.find(":18") != std::string::npos);
        at = next;
    }
    return nodes;
}

int WriteHFileImpl(const char* serialPortName, const char* headerPath)
{
    asio::io_context io;
    asio::serial_port port(io);
    asio::error_code ec;
    port.open(PortPath(serialPortName), ec);
    if (ec) return err::OpenSerialPort;
    const int fd = port.native_handle();
    // Not shared: a second open, even by root (who passes TIOCEXCL), fails
    // on the lock.
    if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        port.close(ec);
        return err::OpenSerialPort;
    }
    ApplyLineSettings(fd);
    const int rc = SendA2bConfig(port, headerPath);
    // Closing also releases the lock; its error goes to ec, so rc keeps the transfer's result.
    port.close(ec);
    return rc;
}

}  // namespace calderix
