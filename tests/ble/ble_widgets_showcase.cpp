// Shows one of the BLE window's widgets on a real display for a screenshot:
//
//   ble_widgets_showcase table            200 devices, sorted by RSSI, the last rows shown
//   ble_widgets_showcase characteristics  a client characteristic list with cards
//   ble_widgets_showcase adv|write|service|character   one of the four dialogs
//
// Prints READY once the window is up; runs until it is ended.

#include "components/search_blue_table/search_ble_blue_table.h"
#include "dialog/add_character_dialog.h"
#include "dialog/add_service_dialog.h"
#include "dialog/component/client_broadcast_listwidget.h"
#include "dialog/init_adv_dialog.h"
#include "dialog/write_gatt_dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace tessara;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    const QString what = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("table");

    std::unique_ptr<QWidget> window;
    if (what == QLatin1String("table")) {
        auto table = std::make_unique<SearchBLEBlueTable>();
        // The header settings of the BLE window's form.
        table->setSortingEnabled(true);
        table->setWordWrap(false);
        table->horizontalHeader()->setMinimumSectionSize(15);
        table->horizontalHeader()->setDefaultSectionSize(100);
        QList<BLEBlueVO> devices;
        for (int i = 0; i < 200; ++i) {
            devices << BLEBlueVO(QStringLiteral("24b2315e%1").arg(i, 4, 16, QLatin1Char('0')), QStringLiteral("0x0"),
                                 QStringLiteral("0x%1").arg(i % 2), -35 - (i * 37) % 60,
                                 i % 3 == 0 ? QString() : QStringLiteral("Bench Tag %1").arg(i));
        }
        SearchBLEBlueTable* t = table.get();
        // After the placeholder (500 ms) and the width load (600 ms), as in a scan.
        QTimer::singleShot(700, t, [t, devices] {
            t->set_blue(devices);
            t->sortByColumn(SearchBLEBlueTable::Rssi, Qt::DescendingOrder);
            t->scrollToBottom();  // the last rows, with three-digit numbers
            // Ready once the rows have been drawn.
            QTimer::singleShot(300, t, [] {
                std::printf("READY\n");
                std::fflush(stdout);
            });
        });
        table->setWindowTitle(QStringLiteral("BLE scan table showcase"));
        table->resize(760, 700);
        window = std::move(table);
    } else if (what == QLatin1String("characteristics")) {
        auto list = std::make_unique<ClientCharacterListWidget>();
        list->set_characters(
            {ClientCharacteristicVO("0x2A00", "0x0003", "0x1A"), ClientCharacteristicVO("0x2A01", "0x0005", "0x02"),
             ClientCharacteristicVO("0x2A19", "0x0009", "0x12"),
             ClientCharacteristicVO("<b>0xFFF1</b>", "0x000C", "0x82"),
             ClientCharacteristicVO("0000fff2-0000-1000-8000-00805f9b34fb-long-uuid-cut-at-the-edge", "0x000E", "")});
        list->setCurrentRow(2);
        list->setWindowTitle(QStringLiteral("BLE characteristic list showcase"));
        list->resize(420, 520);
        window = std::move(list);
        QTimer::singleShot(100, [] {
            std::printf("READY\n");
            std::fflush(stdout);
        });
    } else {
        if (what == QLatin1String("adv")) {
            window = std::make_unique<InitAdvDialog>();
        } else if (what == QLatin1String("write")) {
            window = std::make_unique<WriteGATTDialog>();
        } else if (what == QLatin1String("service")) {
            window = std::make_unique<AddServiceDialog>();
        } else {
            window = std::make_unique<AddCharacterDialog>();
        }
        QTimer::singleShot(100, [] {
            std::printf("READY\n");
            std::fflush(stdout);
        });
    }
    window->move(40, 40);
    window->show();
    return QApplication::exec();
}
