/*
 * Sends the commands that start and stop download mode over the serial port named in strLockPort.
 * Both share one path that opens the library's single link object, writes, optionally holds the
 * port open and closes it again. Success means the write did not fail; no reply from the device is
 * read.
 */
#include "core/serial_communication.h"

#include <cstring>
#include <string_view>

#include "core/dongle_log.h"
#include "core/library.h"
#include "core/platform.h"

namespace brennock {
namespace {

constexpr std::string_view kUnlockCommand = ">Start_Dow_Pro\r\n";
constexpr std::string_view kLockCommand = ">Stop_Dow_Pro\r\n";
constexpr int kUnlockHoldMs = 5000;

// Open strLockPort, write the command (once more when the write fails),
// hold the port open, close it.
bool SendDownloadCommand(std::string_view command, int holdMs)
{
    LibraryState& state = State();
    SerialCommunication& link = state.serialCommunication;
    const std::string port = state.strLockPort;
    if (link.OpenPort(port.c_str()) != 0) {
        WriteDongleLog(LogText("打开串口%s失败", port.c_str()));
        return false;
    }
    long long written = link.serialPort.WriteData(command.data(), command.size());
    // Only -1 counts as failure and is retried, once.
    if (written == -1) written = link.serialPort.WriteData(command.data(), command.size());
    // The unlock holds the port open for 5000 ms after writing, while the lock passes 0 and closes
    // at once.
    if (holdMs > 0) Wait(holdMs);
    link.serialPort.Close();
    return written != -1;
}

}  // namespace

SerialCommunication::SerialCommunication()
{
    std::memset(szReply, 0, sizeof szReply);
    std::memcpy(szReply, "0000", 4);
}

int SerialCommunication::OpenPort(const char* name)
{
    if (name == nullptr) return 1;
    // Drops an earlier connection first, as the same object serves whichever port is named next.
    serialPort.Close();
    serialPort.Open(name, State().nBaudRate);
    return serialPort.IsOpen() ? 0 : 1;
}

bool SendUnlockCommand()
{
    return SendDownloadCommand(kUnlockCommand, kUnlockHoldMs);
}

bool SendLockCommand()
{
    return SendDownloadCommand(kLockCommand, 0);
}

}  // namespace brennock
