#pragma once
// A scan worker over a store in a temporary folder, fed through the console
// log as the BLE console feeds it, with its signal and the BLE bus's system
// lines counted on the test's thread.

#include "ble_store_test_support.h"
#include "log_capture.h"

#include "apis/zarvo_api.h"
#include "common/console/message.h"
#include "models/ble_scan/search_ble_blue_thread.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "utils/singleton.h"

#include <QObject>
#include <QTest>

#include <memory>

namespace tessara::test {

/// A scan report as the dongle prints it.
inline QString report(int n, const QString& name = {}, int rssi = -60, const QString& type = "0x0")
{
    QString line = QString("Advertising Report: Device Address: %1, Addr Type: %2, Addr ID Peer: 0x0, "
                           "Device Rssi: %3")
                       .arg(QString("24b2315e%1").arg(n, 4, 16, QChar('0')), type)
                       .arg(rssi);
    if (!name.isEmpty()) {
        line += ", Device Name: " + name;
    }
    return line;
}

class ScanWorker : public StoreFolder {
protected:
    void SetUp() override
    {
        StoreFolder::SetUp();
        singleton<Message>().clear();
        store = std::shared_ptr<BLEDeviceStorage>(open_store());
        QObject::connect(&NormalBLEWidgetSignalBus::instance(), &NormalBLEWidgetSignalBus::system_msg_signal, &receiver,
                         [this](const QString& text) { system_lines << text; });
    }
    void TearDown() override
    {
        if (worker) {
            worker->shutdown();
        }
        worker.reset();
    }

    /// Makes and starts the worker.
    void start(std::shared_ptr<ZarvoAPI> api = nullptr)
    {
        worker = std::make_unique<ble_model::SearchBlueThread>(std::move(api), store);
        QObject::connect(worker.get(), &ble_model::SearchBlueThread::blue_found_signal, &receiver,
                         [this] { ++found_signals; });
        worker->start();
    }

    /// A received line, as the BLE console adds it.
    static void receive(const QString& text) { singleton<Message>().add_message(text); }

    /// Adds a line that is not a report and waits until the worker has
    /// examined it, so that the worker reads every entry from here on.
    void wait_until_reading()
    {
        const auto before = worker->get_performance_stats().total_received;
        receive(QStringLiteral("SD:Scan_Start OK"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return worker->get_performance_stats().total_received > before; }, 5000));
    }

    bool wait_for_rows(int count)
    {
        return QTest::qWaitFor([&] { return store->get_device_count() >= count; }, 5000);
    }

    LogCapture log;
    QObject receiver;
    std::shared_ptr<BLEDeviceStorage> store;
    std::unique_ptr<ble_model::SearchBlueThread> worker;
    int found_signals = 0;
    QStringList system_lines;
};

}  // namespace tessara::test
