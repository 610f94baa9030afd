#pragma once
#include "cores/enums.h"
#include "utils/singleton.h"

#include <QObject>
#include <QString>

namespace tessara {

/// Events of the main window and the tool windows opened from it.  Any thread
/// may emit; receivers on the GUI thread get queued calls in emission order.
class NormalWidgetSignalBus : public QObject {
    Q_OBJECT
public:
    static NormalWidgetSignalBus& instance() { return singleton<NormalWidgetSignalBus>(); }

signals:
    /// Busy state: true while a device operation runs.
    void is_running_signal(bool running);
    /// A command to show as sent.
    void send_msg_signal(const QString& text, tessara::DisplayModeEnum mode);
    /// One line received from a dongle, shown to the user.
    void receive_msg_signal(const QString& text, tessara::DisplayModeEnum mode);
    /// A system line for the console.
    void system_msg_signal(const QString& text);

private:
    template <typename T>
    friend T& tessara::singleton();
    NormalWidgetSignalBus();
};

}  // namespace tessara
