/*
 * Turns the signals of the two console buses into one list of tagged strings, so a test can
 * compare what was emitted and in which order across both. The tag in front tells the bus and the
 * kind of event, as in "ble-sent:" or "normal-running:true". Slots may run on several threads
 * while the test reads, so one mutex guards the list and the mode flag, and readers get copies.
 */
#pragma once
// Records what is emitted on the console buses, in order, on the emitting
// thread (a direct connection, so no string is shared through Qt's queued
// calls, whose reference counting the thread sanitizer cannot see).

#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <functional>
#include <mutex>

namespace tessara::test {

// Each connection names this object as its context, so Qt drops them all when the recorder is
// destroyed.
class BusRecorder : public QObject {
public:
    BusRecorder()
    {
        auto& normal = NormalWidgetSignalBus::instance();
        auto& ble = NormalBLEWidgetSignalBus::instance();
        connect(
            &normal, &NormalWidgetSignalBus::receive_msg_signal, this,
            [this](const QString& text, DisplayModeEnum mode) { add(QStringLiteral("normal:") + text, mode); },
            Qt::DirectConnection);
        connect(
            &ble, &NormalBLEWidgetSignalBus::receive_msg_signal, this,
            [this](const QString& text, DisplayModeEnum mode) { add(QStringLiteral("ble:") + text, mode); },
            Qt::DirectConnection);
        connect(
            &ble, &NormalBLEWidgetSignalBus::send_msg_signal, this,
            [this](const QString& text, DisplayModeEnum mode) { add(QStringLiteral("ble-sent:") + text, mode); },
            Qt::DirectConnection);
        connect(
            &ble, &NormalBLEWidgetSignalBus::system_msg_signal, this,
            [this](const QString& text) { add(QStringLiteral("ble-system:") + text); }, Qt::DirectConnection);
        connect(
            &ble, &NormalBLEWidgetSignalBus::is_running_signal, this,
            [this](bool running) {
                add(running ? QStringLiteral("ble-running:true") : QStringLiteral("ble-running:false"));
            },
            Qt::DirectConnection);
        connect(
            &normal, &NormalWidgetSignalBus::system_msg_signal, this,
            [this](const QString& text) { add(QStringLiteral("normal-system:") + text); }, Qt::DirectConnection);
        connect(
            &normal, &NormalWidgetSignalBus::is_running_signal, this,
            [this](bool running) {
                add(running ? QStringLiteral("normal-running:true") : QStringLiteral("normal-running:false"));
            },
            Qt::DirectConnection);
    }

    /// Events whose text begins with `prefix`, prefix removed.
    QStringList with(const QString& prefix) const
    {
        // The colon belongs in the prefix: "ble:" skips "ble-sent:" events, while "ble" would
        // match both. The lock is taken inside events(); holding it here as well would lock the
        // same std::mutex twice.
        QStringList out;
        for (const QString& e : events()) {
            if (e.startsWith(prefix)) {
                out.append(e.mid(prefix.size()));
            }
        }
        return out;
    }

    bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000)
    {
        // Events of the calling thread are processed while it waits. The mutex isn't held, so
        // `done` may call events() or with(). The result is false when the time runs out first.
        return QTest::qWaitFor(done, timeout_ms);
    }

    QStringList events() const
    {
        std::lock_guard lock(mutex_);
        QStringList out;
        for (const QString& e : events_) {
            // Building from pointer and size makes a deep copy; a plain append would share the
            // buffer between threads.
            out.append(QString(e.constData(), e.size()));
        }
        return out;
    }
    // Also true when nothing was recorded. Events without a mode count as Codes.
    bool all_codes() const
    {
        std::lock_guard lock(mutex_);
        return all_codes_;
    }

private:
    void add(const QString& event, DisplayModeEnum mode = DisplayModeEnum::Codes)
    {
        std::lock_guard lock(mutex_);
        events_.append(QString(event.constData(), event.size()));
        // Once another mode has been seen, the flag stays false.
        all_codes_ = all_codes_ && mode == DisplayModeEnum::Codes;
    }

    mutable std::mutex mutex_;
    QStringList events_;
    bool all_codes_ = true;
};

}  // namespace tessara::test
