// Soak run of the BLE tool: the real presenter scans a simulated Zarvo
// dongle on a pty for a while (default 60 s) at 250 scan lines a second over
// 5 000 devices, then stops the scan.  Prints the devices lost (seen by the
// dongle but missing from the store; must be 0), the longest stall of the
// GUI event loop, and the time from the stop until the table shows exactly
// the filtered store (aim: under 1 s).
//
//     QT_QPA_PLATFORM=offscreen ble_tool_soak [seconds]
//
// The program root (TESSARA_ROOT) must hold dependences/default_zarvo_cmd.json.
#include "dongle_simulator.h"

#include "components/search_blue_table/search_ble_blue_table.h"
#include "models/ble_model.h"
#include "models/ble_scan/ble_device_storage.h"
#include "presenters/ble_presenter.h"
#include "views/ble_view.h"
#include "widgets/toggle_button.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSet>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace tessara;

namespace {

constexpr int kDevices = 5000;
constexpr int kIntervalMs = 4;  // 250 lines a second

QString key_of(const QString& address, const QString& peer)
{
    return address + QLatin1Char('/') + peer;
}

/// The same devices, with the same RSSI, in the table and in the filtered
/// store (the table keeps its rows where they are and appends new ones).
bool table_matches(BLEPresenter& presenter)
{
    BLEView* v = presenter.view();
    const QList<BLEBlueVO> expected = presenter.model()->filter_blue_by_rssi(v->get_rssi_slider()->value());
    SearchBLEBlueTable* table = v->get_search_blue_table();
    if (table->rowCount() != expected.size()) {
        return false;
    }
    QSet<QString> shown;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* address = table->item(row, 0);
        const QTableWidgetItem* rssi = table->item(row, 1);
        const QTableWidgetItem* peer = table->item(row, 4);
        if (address == nullptr || rssi == nullptr) {
            return false;
        }
        shown.insert(key_of(address->text(), peer != nullptr ? peer->text() : QString()) + QLatin1Char('=') +
                     rssi->text());
    }
    for (const BLEBlueVO& device : expected) {
        if (!shown.contains(key_of(device.device_address(), device.addr_id_peer()) + QLatin1Char('=') +
                            QString::number(device.device_rssi()))) {
            return false;
        }
    }
    return true;
}

/// The reports among the first `lines` of the stream that the store lacks.
int devices_lost(BLEPresenter& presenter, qint64 lines)
{
    QSet<QString> stored;
    for (const BLEBlueVO& device : presenter.model()->filter_blue_by_rssi(-1000)) {
        stored.insert(key_of(device.device_address(), device.addr_id_peer()));
    }
    QSet<QString> missing;
    for (qint64 n = 0; n < lines; ++n) {
        const int device = static_cast<int>(n % kDevices);
        const QString address = QStringLiteral("24b2315e%1").arg(device, 4, 16, QLatin1Char('0'));
        // Device 6 has no id peer; device 0 changes it every round.
        const QString peer = device == 6   ? QString()
                             : device == 0 ? ((n / kDevices) % 2 == 0 ? QStringLiteral("0x0") : QStringLiteral("0x1"))
                                           : QStringLiteral("0x0");
        if (!stored.contains(key_of(address, peer))) {
            missing.insert(key_of(address, peer));
        }
    }
    return static_cast<int>(missing.size());
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("TESSARA_SIM_ZARVO_DEVICES", QByteArray::number(kDevices));
    qputenv("TESSARA_SIM_ZARVO_INTERVAL_MS", QByteArray::number(kIntervalMs));
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 60;

    sim::DongleSimulator dongle(sim::DongleKind::Zarvo);
    dongle.install_default_rules();
    dongle.start();
    QTemporaryDir store;
    BLEPresenter presenter(std::make_shared<BLEDeviceStorage>(store.filePath("ble.db")));
    BLEView* v = presenter.view();
    presenter.show();
    v->get_rssi_slider()->setValue(-100);
    v->get_sn_select_cb()->addItem(dongle.port_path() + QStringLiteral("@V2.0.1"), dongle.port_path());
    v->get_sn_select_cb()->setCurrentIndex(1);

    // The longest gap between ticks of a 10 ms timer, less the 10 ms.
    QElapsedTimer beat;
    qint64 longest_stall = 0;
    QTimer heart;
    QObject::connect(&heart, &QTimer::timeout, [&] {
        if (beat.isValid()) {
            longest_stall = std::max(longest_stall, beat.restart() - 10);
        } else {
            beat.start();
        }
    });
    heart.start(10);

    v->get_search_blue_btn()->click();
    // At the end of the run the stream goes on for another second, so every
    // report sent before the mark has reached the store; then the stop.
    qint64 marked = 0;
    int lost = 0;
    qint64 lines = 0;
    QElapsedTimer since_stop;
    QTimer::singleShot(seconds * 1000, [&] { marked = dongle.lines_streamed(); });
    QTimer::singleShot(seconds * 1000 + 1000, [&] {
        lost = devices_lost(presenter, marked);
        v->get_search_blue_btn()->click();  // "Stop"
        since_stop.start();
        lines = dongle.lines_streamed();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!since_stop.isValid()) {
            return;
        }
        // Settled once the stream has ended and the table shows the store.
        if (dongle.lines_streamed() == lines && table_matches(presenter)) {
            poll.stop();
            heart.stop();
            const qint64 converged = since_stop.elapsed();
            std::printf("scan lines streamed: %lld in %d s\n", static_cast<long long>(marked), seconds);
            std::printf("devices lost: %d\n", lost);
            std::printf("longest GUI stall: %lld ms\n", static_cast<long long>(longest_stall));
            std::printf("table equal to the filtered store %lld ms after the stop\n",
                        static_cast<long long>(converged));
            std::fflush(stdout);
            QApplication::exit(lost == 0 ? 0 : 1);
        } else {
            lines = dongle.lines_streamed();
        }
    });
    poll.start(5);
    const int code = app.exec();
    presenter.shutdown();
    dongle.stop();
    return code;
}
