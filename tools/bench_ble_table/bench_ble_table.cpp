// Benchmark of the BLE scan table's set_blue at 500 and 5 000 rows: a full
// rebuild, a differential update with 1 % of the devices changed, the same
// under a sort by RSSI, and the deferred fit of row heights.  Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise; the settings
// file goes to a temporary home folder.
//
//   bench_ble_table [repeats=5]

#include "components/search_blue_table/search_ble_blue_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using tessara::BLEBlueVO;
using tessara::SearchBLEBlueTable;

namespace {

QList<BLEBlueVO> devices(int count, int generation)
{
    QList<BLEBlueVO> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Each generation changes the RSSI of every hundredth device.
        const int rssi = -40 - (i * 7) % 55 - (i % 100 == 0 ? generation % 5 : 0);
        list << BLEBlueVO(QStringLiteral("24b2315e%1").arg(i, 6, 16, QLatin1Char('0')), QStringLiteral("0x0"),
                          QStringLiteral("0x0"), rssi, i % 3 ? QStringLiteral("Bench Tag %1").arg(i) : QString());
    }
    return list;
}

double median_ms(int repeats, const std::function<void(int)>& run)
{
    std::vector<double> samples;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        run(r);
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    for (int rows : {500, 5000}) {
        SearchBLEBlueTable table;
        table.resize(760, 700);
        table.show();
        const double rebuild = median_ms(repeats, [&](int) {
            table.setRowCount(0);
            table.set_blue(devices(rows, 0));
        });
        int generation = 1;
        const double differential = median_ms(repeats, [&](int) { table.set_blue(devices(rows, generation++)); });
        table.setSortingEnabled(true);
        table.sortByColumn(SearchBLEBlueTable::Rssi, Qt::DescendingOrder);
        const double sorted = median_ms(repeats, [&](int) { table.set_blue(devices(rows, generation++)); });
        const double fit = median_ms(repeats, [&](int) { table.resizeRowsToContents(); });
        std::printf("%d rows: full rebuild %.1f ms, differential (1 %% changed) %.1f ms, "
                    "the same sorted by RSSI %.1f ms, deferred height fit %.1f ms\n",
                    rows, rebuild, differential, sorted, fit);
    }
    return 0;
}
