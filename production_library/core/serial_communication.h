#pragma once
// The link to a dongle's command port.  Callers write a command, wait, then
// read what the dongle has answered so far (polling); nothing reacts to
// incoming bytes.

#include <cstddef>

#include "core/serial_port.h"

namespace brennock {

class SerialCommunication {
public:
    static constexpr std::size_t kReplyBytes = 1024;

    SerialCommunication();
    SerialCommunication(const SerialCommunication&) = delete;
    SerialCommunication& operator=(const SerialCommunication&) = delete;

    /// Opens the named port at the library's baud rate, closing whatever it
    /// had open first (the same port too): 0 when open afterwards, else 1.
    /// A null name gives 1 and leaves the port as it was.
    int OpenPort(const char* name);

    /// The last reply read ("0000" and zeros at construction).
    char szReply[kReplyBytes];
    /// Bytes the last read returned.
    int nReceivedLen = 0;
    /// The port; callers write, read, test and close through it.
    SerialPort serialPort;
};

/// ">Start_Dow_Pro" CR LF to strLockPort: unlocks the dongle's download
/// mode, then keeps the port open 5000 ms.  True when the command was written.
bool SendUnlockCommand();
/// ">Stop_Dow_Pro" CR LF to strLockPort: locks it again.
bool SendLockCommand();

}  // namespace brennock
