/*
 * Two kinds of round start a writer program, kill it at a random point and check the SQLite file
 * it leaves behind. Both look at the file through a plain connection first, then open it as a
 * BLEDeviceStorage, and turn a failed check or an exception from these steps into a RoundResult
 * with a reason. writer_round adds what the writer printed to the caller's Reported sets, so
 * further rounds on the same database also recheck the changes of earlier ones. migration_round
 * builds its database from nothing each time.
 */
#include "store_crash_rounds.h"

#include "models/ble_scan/ble_device_storage.h"
#include "models/ble_scan/sqlite_database.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <thread>

namespace tessara::crash {
namespace {

RoundResult fail(const QString& why)
{
    return RoundResult{.ok = false, .failure = why};
}

// Gives column 0 of the first row as text, or an empty string when there is no row. The callers
// compare it with an expected text, so a query without a result ends as a failed check.
QString single_value(SqliteDatabase& db, const QString& sql)
{
    SqliteStatement statement = db.prepare(sql);
    return statement.step() ? statement.column_text(0) : QString();
}

void remove_database(const QString& db)
{
    // The empty suffix is the database file itself. The side files must go too, since SQLite could
    // otherwise apply a leftover journal to the new file of the same name.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        QFile::remove(db + QLatin1String(suffix));
    }
}

}  // namespace

RoundResult writer_round(const QString& writer, const QString& db, qint64 first, std::mt19937& random,
                         Reported& reported)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(writer, {QStringLiteral("write"), db, QString::number(first)});
    if (!child.waitForStarted(10000)) {
        return fail(QStringLiteral("writer did not start: ") + child.errorString());
    }
    const int kill_after = std::uniform_int_distribution<int>(1, 300)(random);
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // The wait ends at the wanted number of lines, when the writer exits, or after 30 s. The 50 ms
    // limit inside lets a silent writer still reach these checks.
    while (out.count('\n') < kill_after && child.state() == QProcess::Running && timer.elapsed() < 30000) {
        child.waitForReadyRead(50);
        out += child.readAllStandardOutput();
    }
    // Up to 3 ms more lets the kill fall between two reports, even in the middle of a change.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
    child.kill();
    child.waitForFinished(10000);
    // Lines printed since the last read are reports as well, so the pipe is emptied before
    // anything is checked.
    out += child.readAllStandardOutput();
    // A killed process ends with CrashExit. A normal exit means the writer stopped before the
    // kill, and the round would show nothing.
    if (child.exitStatus() != QProcess::CrashExit) {
        return fail(QStringLiteral("writer ended by itself: ") + QString::fromLocal8Bit(child.readAllStandardError()));
    }

    RoundResult result;
    for (const QByteArray& line : out.split('\n')) {
        // A line cut by the kill is not a report.
        if (line.size() != 14 || (line[0] != 'I' && line[0] != 'N') || line[1] != ' ') {
            continue;
        }
        const QString address = QString::fromLatin1(line.mid(2));
        (line[0] == 'I' ? reported.inserted : reported.named).insert(address);
        ++result.reported;
    }

    try {
        {
            SqliteDatabase check(db);
            const QString integrity = single_value(check, QStringLiteral("PRAGMA integrity_check"));
            if (integrity != QLatin1String("ok")) {
                return fail(QStringLiteral("integrity_check: ") + integrity);
            }
        }
        BLEDeviceStorage store(db);
        QSet<QString> present;
        QSet<QString> with_name;
        for (const BLEBlueVO& device : store.get_all_devices_sorted()) {
            present.insert(device.device_address());
            if (device.device_name() == QStringLiteral("N") + device.device_address()) {
                with_name.insert(device.device_address());
            }
        }
        // Only reported changes are demanded. A row committed just before the kill but not yet
        // printed may be present too, and that is no failure.
        for (const QString& address : reported.inserted) {
            if (!present.contains(address)) {
                return fail(QStringLiteral("committed insert lost: ") + address);
            }
        }
        for (const QString& address : reported.named) {
            if (!with_name.contains(address)) {
                return fail(QStringLiteral("committed update lost: ") + address);
            }
        }
    } catch (const std::exception& e) {
        return fail(QStringLiteral("store does not open after the kill: ") + QString::fromUtf8(e.what()));
    }
    return result;
}

RoundResult migration_round(const QString& writer, const QString& db, int rows, int max_delay_ms, std::mt19937& random)
{
    remove_database(db);
    {
        SqliteDatabase old(db);
        old.exec(QStringLiteral("CREATE TABLE ble_devices (device_address TEXT PRIMARY KEY, addr_type TEXT, "
                                "addr_id_peer TEXT, device_rssi INTEGER, device_name TEXT, timestamp REAL, "
                                "has_name INTEGER, quality_score INTEGER)"));
        // One transaction spares a commit per row. The end of the block closes this connection
        // before the writer opens the file.
        SqliteTransaction transaction(old);
        SqliteStatement insert = old.prepare(QStringLiteral("INSERT INTO ble_devices VALUES (?, '0x0', '', ?, ?, "
                                                            "1.5, 1, 60)"));
        for (int i = 0; i < rows; ++i) {
            StatementResetter reset(insert);
            // The padded number keeps the keys unique and of equal length: i = 7 gives
            // OLD000000007.
            insert.bind(1, QStringLiteral("OLD%1").arg(i, 9, 10, QLatin1Char('0')));
            insert.bind(2, -40 - i % 50);
            insert.bind(3, QStringLiteral("Old device %1").arg(i));
            insert.run();
        }
        transaction.commit();
    }

    QProcess child;
    child.start(writer, {QStringLiteral("migrate"), db});
    if (!child.waitForStarted(10000)) {
        return fail(QStringLiteral("writer did not start: ") + child.errorString());
    }
    // max_delay_ms must not be negative. The exit status is not looked at, because a migration
    // that finished before the kill is a valid outcome.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, max_delay_ms)(random)));
    child.kill();
    child.waitForFinished(10000);

    try {
        // The plain connection comes before the store, so the checks see the layout just as the
        // kill left it.
        SqliteDatabase check(db);
        const QString integrity = single_value(check, QStringLiteral("PRAGMA integrity_check"));
        if (integrity != QLatin1String("ok")) {
            return fail(QStringLiteral("integrity_check: ") + integrity);
        }
        if (single_value(check, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='ble_devices'")) !=
            QLatin1String("1")) {
            return fail(QStringLiteral("the table is missing"));
        }
        const QString count = single_value(check, QStringLiteral("SELECT count(*) FROM ble_devices"));
        if (count != QString::number(rows)) {
            return fail(QStringLiteral("rows after the kill: ") + count);
        }
        // pk is a column's place in the primary key, counted from 1, and 0 for columns outside it.
        // The old layout gives "device_address", the new one "device_address,addr_id_peer"; a
        // mixture would give something else.
        const QString keys = single_value(
            check, QStringLiteral("SELECT group_concat(name) FROM (SELECT name FROM pragma_table_info('ble_devices') "
                                  "WHERE pk > 0 ORDER BY pk)"));
        if (keys != QLatin1String("device_address") && keys != QLatin1String("device_address,addr_id_peer")) {
            return fail(QStringLiteral("unexpected key: ") + keys);
        }
    } catch (const std::exception& e) {
        return fail(QStringLiteral("file unreadable after the kill: ") + QString::fromUtf8(e.what()));
    }
    try {
        BLEDeviceStorage store(db);
        if (store.get_device_count() != rows) {
            return fail(QStringLiteral("rows after the next open: ") + QString::number(store.get_device_count()));
        }
    } catch (const std::exception& e) {
        return fail(QStringLiteral("store does not open after the kill: ") + QString::fromUtf8(e.what()));
    }
    return RoundResult{};
}

}  // namespace tessara::crash
