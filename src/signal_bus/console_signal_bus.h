#pragma once
#include "cores/enums.h"

#include <QObject>
#include <QString>

namespace tessara {

/// The signals of a window family's console and busy state.  The main window
/// family and the BLE tool each have a bus of this shape.  Any thread may
/// emit; receivers on the GUI thread get queued calls in emission order.
class ConsoleSignalBus : public QObject {
    Q_OBJECT
signals:
    /// Busy state: true while a device operation runs.
    void is_running_signal(bool running);
    /// A command to show as sent.
    void send_msg_signal(const QString& text, tessara::DisplayModeEnum mode);
    /// One line received from a dongle, shown to the user.
    void receive_msg_signal(const QString& text, tessara::DisplayModeEnum mode);
    /// A system line for the console.
    void system_msg_signal(const QString& text);

protected:
    ConsoleSignalBus();
};

}  // namespace tessara
