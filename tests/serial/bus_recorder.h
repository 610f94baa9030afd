#pragma once
// Records what reaches the console buses, in order, on the thread that made
// the recorder (signals from the port thread arrive as queued calls).

#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>

namespace tessara::test {

class BusRecorder : public QObject {
public:
    BusRecorder()
    {
        auto& normal = NormalWidgetSignalBus::instance();
        auto& ble = NormalBLEWidgetSignalBus::instance();
        connect(&normal, &NormalWidgetSignalBus::receive_msg_signal, this,
                [this](const QString& text, DisplayModeEnum mode) { add(QStringLiteral("normal:") + text, mode); });
        connect(&ble, &NormalBLEWidgetSignalBus::receive_msg_signal, this,
                [this](const QString& text, DisplayModeEnum mode) { add(QStringLiteral("ble:") + text, mode); });
        connect(&ble, &NormalBLEWidgetSignalBus::send_msg_signal, this,
                [this](const QString& text, DisplayModeEnum mode) { add(QStringLiteral("ble-sent:") + text, mode); });
        connect(&ble, &NormalBLEWidgetSignalBus::system_msg_signal, this,
                [this](const QString& text) { events.append(QStringLiteral("ble-system:") + text); });
        connect(&ble, &NormalBLEWidgetSignalBus::is_running_signal, this, [this](bool running) {
            events.append(running ? QStringLiteral("ble-running:true") : QStringLiteral("ble-running:false"));
        });
        connect(&normal, &NormalWidgetSignalBus::system_msg_signal, this,
                [this](const QString& text) { events.append(QStringLiteral("normal-system:") + text); });
        connect(&normal, &NormalWidgetSignalBus::is_running_signal, this, [this](bool running) {
            events.append(running ? QStringLiteral("normal-running:true") : QStringLiteral("normal-running:false"));
        });
    }

    /// Events whose text begins with `prefix`, prefix removed.
    QStringList with(const QString& prefix) const
    {
        QStringList out;
        for (const QString& e : events) {
            if (e.startsWith(prefix)) {
                out.append(e.mid(prefix.size()));
            }
        }
        return out;
    }

    bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000)
    {
        return QTest::qWaitFor(done, timeout_ms);
    }

    QStringList events;
    bool all_codes = true;

private:
    void add(const QString& event, DisplayModeEnum mode)
    {
        events.append(event);
        all_codes = all_codes && mode == DisplayModeEnum::Codes;
    }
};

}  // namespace tessara::test
