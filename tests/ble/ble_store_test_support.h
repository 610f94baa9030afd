#pragma once
// Helpers for the BLE store tests: a temporary folder with a hand-set clock,
// files built by SQL, and reading rows back the way a second program would.

#include "cores/vo/ble_blue_vo.h"
#include "models/ble_scan/ble_device_storage.h"
#include "models/ble_scan/sqlite_database.h"

#include "../console/qt_printers.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace tessara::test {

inline BLEBlueVO ble(const QString& address, int rssi, const QString& name = {}, const QString& peer = {},
                     const QString& type = QStringLiteral("0x0"))
{
    return BLEBlueVO(address, type, peer, rssi, name);
}

/// "address#peer name rssi" for each device, in order.
inline QStringList describe(const QList<BLEBlueVO>& devices)
{
    QStringList out;
    for (const BLEBlueVO& d : devices) {
        out << d.device_address() + "#" + d.addr_id_peer() + " " + d.device_name() + " " +
                   QString::number(d.device_rssi());
    }
    return out;
}

/// Every row of a query on a second connection, values joined by "|".
inline QStringList query_rows(const QString& path, const QString& sql)
{
    SqliteDatabase db(path);
    SqliteStatement statement = db.prepare(sql);
    QStringList rows;
    while (statement.step()) {
        QStringList values;
        for (int i = 0; i < statement.column_count(); ++i) {
            const QVariant v = statement.column_value(i);
            values << (v.isNull() ? QStringLiteral("NULL") : v.toString());
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

class StoreFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name = QStringLiteral("ble_devices.db")) const { return dir.filePath(name); }

    std::unique_ptr<BLEDeviceStorage> open_store(const QString& file = {})
    {
        return std::make_unique<BLEDeviceStorage>(file.isEmpty() ? path() : file, [this] { return now.load(); });
    }

    /// Runs `sql` on a fresh connection to `file`.
    static void build(const QString& file, const QString& sql)
    {
        SqliteDatabase db(file);
        db.exec(sql);
    }

    QTemporaryDir dir;
    /// The store's wall clock, set by the test (read by the scan thread too).
    std::atomic<double> now{1'700'000'000.0};
};

}  // namespace tessara::test
