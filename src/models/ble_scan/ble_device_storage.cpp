/*
 * Stores scan sightings in one SQLite table and answers sorted reads from it. Opening brings the
 * table to the current layout in one transaction, prepares the shared statements and hashes the
 * rows already present. From then on each insert or update adjusts that running signature, which
 * lets a change check compare two small values instead of reading the table. Sightings pass
 * through a lookup, then the replacement rule, then the write. Private helpers expect the store's
 * non-recursive mutex to be held already, so they must not call the public methods that lock it.
 * Statements have to be released before the connection they were prepared on.
 */
#include "models/ble_scan/ble_device_storage.h"

#include "cores/paths.h"
#include "models/ble_scan/sqlite_database.h"
#include "utils/logger.h"
#include "utils/py_format.h"
#include "utils/py_text.h"

#include <QHashFunctions>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <utility>

namespace tessara {
namespace {

/// The key clause a current table's creating statement holds.
constexpr const char* kKeyClause = "PRIMARY KEY (device_address, addr_id_peer)";
// Migration accepts an old row only if it has exactly this many values; change it together with
// kCreateTable and kMigrateRow.
constexpr int kColumnCount = 8;
// The row must be older than this by more than nothing: at exactly 5.0 seconds it is still kept.
constexpr double kReplaceAfterSeconds = 5.0;
// Compared with a strict "greater than", so a gain of exactly 20 points is not enough to skip the
// waiting time.
constexpr int kReplaceScoreMargin = 20;

// The column order matters to migration, which copies old values by position into kMigrateRow. A
// sighting without an address id peer is stored with an empty text there, which still takes part
// in the key.
const QString kCreateTable = QStringLiteral("CREATE TABLE IF NOT EXISTS ble_devices ("
                                            "device_address TEXT NOT NULL, "
                                            "addr_type TEXT NOT NULL DEFAULT '', "
                                            "addr_id_peer TEXT NOT NULL DEFAULT '', "
                                            "device_rssi INTEGER NOT NULL DEFAULT 0, "
                                            "device_name TEXT NOT NULL DEFAULT '', "
                                            "timestamp REAL NOT NULL, "
                                            "has_name INTEGER NOT NULL DEFAULT 0, "
                                            "quality_score INTEGER NOT NULL DEFAULT 0, "
                                            "PRIMARY KEY (device_address, addr_id_peer))");

// Dropping a table in SQLite drops its indexes too, so these have to be created again after a
// migration as well as for a new file.
const char* const kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_device_address ON ble_devices(device_address)",
    "CREATE INDEX IF NOT EXISTS idx_addr_id_peer ON ble_devices(addr_id_peer)",
    "CREATE INDEX IF NOT EXISTS idx_timestamp ON ble_devices(timestamp DESC)",
    "CREATE INDEX IF NOT EXISTS idx_has_name ON ble_devices(has_name DESC)",
    "CREATE INDEX IF NOT EXISTS idx_quality ON ble_devices(quality_score DESC)",
    "CREATE INDEX IF NOT EXISTS idx_rssi ON ble_devices(device_rssi DESC)",
};

const QString kInsertRow = QStringLiteral("INSERT INTO ble_devices (device_address, addr_type, addr_id_peer, "
                                          "device_rssi, device_name, timestamp, has_name, quality_score) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
// OR IGNORE lets a row whose address and peer are already present be passed over without an error.
// An old table with no key may hold such duplicates; the first one read is kept.
const QString kMigrateRow = QStringLiteral("INSERT OR IGNORE INTO ble_devices (device_address, addr_type, "
                                           "addr_id_peer, device_rssi, device_name, timestamp, has_name, "
                                           "quality_score) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
// Begins with a space because it is appended directly to the SELECT texts.
const QString kOrder = QStringLiteral(" ORDER BY quality_score DESC, timestamp DESC");
const QString kNoConnection = QStringLiteral("SQLite连接不可用");

/// The columns a replacement sets besides the timestamp.  Only those whose
/// value changes are written: an index on a column left alone is not touched,
/// so the commit writes fewer pages (the row ends up the same).
constexpr std::array<const char*, 5> kUpdatedColumns = {"addr_type", "device_rssi", "device_name", "has_name",
                                                        "quality_score"};
/// One bit a column, in that order.
constexpr std::size_t kUpdateMasks = std::size_t{1} << kUpdatedColumns.size();

/// A name counts when it holds a character other than white space.
bool holds_name(const QString& name)
{
    return !py::strip(name).isEmpty();
}

/// How the original printed a stored value in its log lines.
QString value_text(const QVariant& value)
{
    // Must come before the switch: a null value may still carry a type, and would otherwise print
    // as a zero or an empty text.
    if (value.isNull()) {
        return QStringLiteral("None");
    }
    switch (value.typeId()) {
    case QMetaType::LongLong: return py::str(value.toLongLong());
    case QMetaType::Double: return py::str(value.toDouble());
    case QMetaType::QByteArray:
        return QStringLiteral("b'") + QString::fromLatin1(value.toByteArray().toHex()) + QStringLiteral("'");
    default: return value.toString();
    }
}

double wall_clock_seconds()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

using Signature = BLEDeviceStorage::Signature;

/// One device's part of a signature.
struct SignatureTerm {
    quint64 first = 0;
    quint64 second = 0;
};

// The address type is not part of the text, so a change of it alone leaves the signature equal.
// Address "A1", peer "0", name "Lamp" and RSSI -60 give "A1#0:Lamp:-60".
SignatureTerm signature_term(const QString& address, const QString& peer, const QString& name, int rssi)
{
    const QByteArray text =
        (address + QLatin1Char('#') + peer + QLatin1Char(':') + name + QLatin1Char(':') + py::str(rssi)).toUtf8();
    // Two hashes of different seeds: as sure as a digest of the text for
    // telling lists apart, and summed without regard to order.
    return {qHashBits(text.constData(), static_cast<std::size_t>(text.size()), 0x9e3779b97f4a7c15ULL),
            qHashBits(text.constData(), static_cast<std::size_t>(text.size()), 0xc2b2ae3d27d4eb4fULL)};
}

// Unsigned sums wrap modulo 2^64, which keeps them independent of order and lets remove_term undo
// an addition exactly, even after an overflow.
void add_term(Signature& signature, const SignatureTerm& term)
{
    signature.first += term.first;
    signature.second += term.second;
    ++signature.count;
}

// The term must be built from the same name and RSSI that were added earlier; any other values
// would leave the sums wrong until the table is hashed again or emptied.
void remove_term(Signature& signature, const SignatureTerm& term)
{
    signature.first -= term.first;
    signature.second -= term.second;
    --signature.count;
}

// Builds the same sums from a list that stored_ holds for the table, so the two can be compared
// directly. An empty list equals a default Signature.
Signature signature_of(const QList<BLEBlueVO>& devices)
{
    Signature signature;
    for (const BLEBlueVO& d : devices) {
        add_term(signature, signature_term(d.device_address(), d.addr_id_peer(), d.device_name(), d.device_rssi()));
    }
    return signature;
}

}  // namespace

/// The statements every scan uses, prepared once per connection.
struct BLEDeviceStorage::Statements {
    // Preparing compiles against the existing schema, so the table must be in its final layout
    // first. The two list queries name their columns in the order in which read_devices picks them
    // up by position.
    explicit Statements(SqliteDatabase& db)
        : lookup(db.prepare(QStringLiteral("SELECT * FROM ble_devices WHERE device_address = ? AND addr_id_peer = ?"))),
          insert(db.prepare(kInsertRow)),
          select_all(db.prepare(QStringLiteral("SELECT device_address, addr_type, addr_id_peer, device_rssi, "
                                               "device_name FROM ble_devices") +
                                kOrder)),
          select_rssi(db.prepare(QStringLiteral("SELECT device_address, addr_type, addr_id_peer, device_rssi, "
                                                "device_name FROM ble_devices WHERE device_rssi >= ?") +
                                 kOrder)),
          count(db.prepare(QStringLiteral("SELECT COUNT(*) FROM ble_devices")))
    {}

    /// The update of a row that sets the timestamp and those of
    /// kUpdatedColumns the mask names, prepared when first used.
    SqliteStatement& update(SqliteDatabase& db, unsigned mask)
    {
        // The mask is the index, so each combination of changed columns gets its own cached
        // statement. Mask 2 has only bit 1 set and yields "SET timestamp = ?, device_rssi = ?";
        // mask 0 sets the timestamp alone. The caller must bind in this same order, with the two
        // key values last.
        std::optional<SqliteStatement>& statement = updates[mask];
        if (!statement) {
            QString sql = QStringLiteral("UPDATE ble_devices SET timestamp = ?");
            for (std::size_t i = 0; i < kUpdatedColumns.size(); ++i) {
                if ((mask & (1U << i)) != 0) {
                    sql += QStringLiteral(", ") + QLatin1String(kUpdatedColumns[i]) + QStringLiteral(" = ?");
                }
            }
            statement = db.prepare(sql + QStringLiteral(" WHERE device_address = ? AND addr_id_peer = ?"));
        }
        return *statement;
    }

    SqliteStatement lookup;
    SqliteStatement insert;
    std::array<std::optional<SqliteStatement>, kUpdateMasks> updates;
    SqliteStatement select_all;
    SqliteStatement select_rssi;
    SqliteStatement count;
};

// An absent path selects the default file, while an empty clock makes now() use the system time.
// An error from _init_database leaves the constructor, so no half-opened store exists.
BLEDeviceStorage::BLEDeviceStorage(std::optional<QString> db_path, Clock clock)
    : db_path_(db_path ? *db_path : paths::DB_FILE()), clock_(std::move(clock))
{
    std::lock_guard lock(mutex_);
    _init_database();
}

BLEDeviceStorage::~BLEDeviceStorage()
{
    // Waits for an operation that still holds the lock, then releases the statements before the
    // connection they belong to.
    std::lock_guard lock(mutex_);
    statements_.reset();
    db_.reset();
}

double BLEDeviceStorage::now() const
{
    return clock_ ? clock_() : wall_clock_seconds();
}

// ------------------------------------------------------------ opening

void BLEDeviceStorage::_init_database()
{
    // Serves both the constructor and reconnect_if_needed, so anything left of an earlier
    // connection is dropped first, statements before database. The caller holds the lock.
    try {
        statements_.reset();
        db_.reset();
        auto db = std::make_unique<SqliteDatabase>(db_path_);
        // Journal settings first: the journal mode cannot change inside a
        // transaction.
        db->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // Under WAL this syncs less often than FULL: a power cut may lose the latest commits but
        // does not corrupt the file.
        db->exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // A positive value counts pages, not kilobytes.
        db->exec(QStringLiteral("PRAGMA cache_size=10000"));
        // The member must be set before the transaction starts, because the migration helpers work
        // on db_.
        db_ = std::move(db);
        {
            // The layout step and any migration become durable in one commit;
            // a failure or a crash before it leaves the old table whole.
            SqliteTransaction transaction(*db_);
            _migrate_database_schema();
            transaction.commit();
        }
        // Comes after the commit since a migration drops and recreates the table these statements
        // refer to.
        statements_ = std::make_unique<Statements>(*db_);
        // Rows from an earlier run survive reopening, so the signature has to start from them
        // rather than from zero.
        read_stored_signature_();
        TLOG_DEBUG("BLE设备存储数据库初始化成功");
    } catch (const std::exception& e) {
        // The transaction object has already gone out of scope here, so the connection can be
        // closed. Clearing both pointers makes later calls take their no-connection path.
        statements_.reset();
        db_.reset();
        TLOG_ERROR("数据库初始化失败: {}", e.what());
        throw;
    }
}

void BLEDeviceStorage::read_stored_signature_()
{
    // Summed in a local and assigned only at the end, so a failing read does not leave stored_
    // half counted.
    Signature stored;
    SqliteStatement rows =
        db_->prepare(QStringLiteral("SELECT device_address, addr_id_peer, device_name, device_rssi FROM ble_devices"));
    while (rows.step()) {
        add_term(stored,
                 signature_term(rows.column_text(0), rows.column_text(1), rows.column_text(2), rows.column_int(3)));
    }
    stored_ = stored;
}

// Tells three cases apart: no table, which is created; a table keyed by the address alone or
// without the expected key, which is rebuilt; and anything else, which is taken as current. Runs
// inside the transaction of _init_database.
void BLEDeviceStorage::_migrate_database_schema()
{
    try {
        SqliteStatement info = db_->prepare(QStringLiteral("PRAGMA table_info(ble_devices)"));
        const int name_column = info.column_index(QStringLiteral("name"));
        const int pk_column = info.column_index(QStringLiteral("pk"));
        int columns = 0;
        QStringList key_columns;
        while (info.step()) {
            ++columns;
            // SQLite reports pk as 0 for a column outside the key and as its 1-based position
            // inside it. The current layout therefore gives two names here and the old one just
            // "device_address".
            if (info.column_int(pk_column) > 0) {
                key_columns.append(info.column_text(name_column));
            }
        }
        // Lets go of the statement before the table may be dropped; SQLite can refuse DROP TABLE
        // while a read on the same connection is still open.
        info = SqliteStatement();

        if (columns == 0) {
            _create_new_table();
            _create_indexes();
            TLOG_INFO("创建了新的BLE设备表结构（复合主键）");
            return;
        }
        if (key_columns == QStringList{QStringLiteral("device_address")}) {
            TLOG_INFO("检测到旧数据库结构，开始迁移...");
            _migrate_to_composite_key();
            return;
        }
        // No key column was reported, so the stored CREATE text decides whether the table has to
        // be rebuilt.
        if (key_columns.isEmpty()) {
            SqliteStatement sql =
                db_->prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name='ble_devices'"));
            const QString creating = sql.step() ? sql.column_text(0) : QString();
            if (!creating.contains(QLatin1String(kKeyClause))) {
                TLOG_INFO("表结构不完整，重新创建...");
                // Released for the same reason as info above: the rebuild drops the table.
                sql = SqliteStatement();
                _migrate_to_composite_key();
                return;
            }
        }
        TLOG_DEBUG("数据库结构已是最新版本");
    } catch (const std::exception& e) {
        // Rethrown so that _init_database does not reach its commit.
        TLOG_ERROR("数据库结构迁移失败: {}", e.what());
        throw;
    }
}

void BLEDeviceStorage::_create_new_table()
{
    db_->exec(kCreateTable);
}

void BLEDeviceStorage::_create_indexes()
{
    for (const char* sql : kIndexes) {
        db_->exec(QString::fromLatin1(sql));
    }
}

void BLEDeviceStorage::_migrate_to_composite_key()
{
    // All rows are held in memory because the table is dropped before its successor of the same
    // name is filled. The inner block also ends the SELECT before that drop.
    QList<QList<QVariant>> old_rows;
    {
        SqliteStatement all = db_->prepare(QStringLiteral("SELECT * FROM ble_devices"));
        while (all.step()) {
            QList<QVariant> row;
            const int count = all.column_count();
            row.reserve(count);
            for (int i = 0; i < count; ++i) {
                row.append(all.column_value(i));
            }
            old_rows.append(std::move(row));
        }
    }
    db_->exec(QStringLiteral("DROP TABLE ble_devices"));
    _create_new_table();
    _create_indexes();

    SqliteStatement insert = db_->prepare(kMigrateRow);
    qsizetype migrated = 0;
    for (const QList<QVariant>& row : old_rows) {
        try {
            // Every row of one SELECT has the same width, so an old table with a different number
            // of columns contributes no rows, and the closing log line counts 0 of them.
            if (row.size() != kColumnCount) {
                throw DatabaseError(QStringLiteral("Incorrect number of bindings supplied. The current statement "
                                                   "uses %1, and there are %2 supplied.")
                                        .arg(kColumnCount)
                                        .arg(row.size()));
            }
            // Declared inside the loop and the try, so the statement is reset for the next row
            // even when binding or running this one throws.
            StatementResetter resetter(insert);
            for (int i = 0; i < kColumnCount; ++i) {
                // SQLite numbers parameters from 1, the row from 0.
                insert.bind(i + 1, row[i]);
            }
            insert.run();
            ++migrated;
        } catch (const std::exception& e) {
            // One bad record costs only itself; the loop goes on. value(0) gives a null value for
            // an empty row, which prints as "None", where row[0] would be out of range.
            TLOG_WARNING("迁移数据时跳过无效记录: {}, 错误: {}", value_text(row.value(0)), e.what());
        }
    }
    TLOG_INFO("数据库结构迁移完成，迁移了 {}/{} 条记录", migrated, old_rows.size());
}

// ------------------------------------------------------------ sessions

void BLEDeviceStorage::start_new_search_session()
{
    // While a session is active, repeated calls keep the rows, so several scans can add to one
    // list until end_search_session. If the DELETE throws, the session stays inactive and the next
    // call tries again.
    std::lock_guard lock(mutex_);
    if (session_active_) {
        TLOG_DEBUG("继续当前搜索会话,保持现有数据");
        return;
    }
    try {
        if (db_) {
            db_->exec(QStringLiteral("DELETE FROM ble_devices"));
        }
        TLOG_INFO("新搜索会话开始,清空历史数据");
        // The remembered list becomes the empty one, so the next check reports a change as soon as
        // one device is stored.
        last_signature_ = Signature{};
        if (db_) {
            stored_ = Signature{};
        }
        session_active_ = true;
    } catch (const std::exception& e) {
        TLOG_ERROR("开始新搜索会话失败: {}", e.what());
    }
}

void BLEDeviceStorage::end_search_session()
{
    // Only the flag changes: rows and signatures remain, and it is the next start that empties the
    // table.
    std::lock_guard lock(mutex_);
    session_active_ = false;
    TLOG_DEBUG("搜索会话结束,数据保持在数据库中");
}

// ------------------------------------------------------------ writes

int BLEDeviceStorage::_calculate_quality_score(const BLEBlueVO& device) const
{
    // The parts add up: a named device at -55 scores 50 + 30 = 80, an unnamed one at -85 scores 0.
    // The limits are inclusive, so -60 still earns 30 and -61 earns 10.
    int score = 0;
    if (holds_name(device.device_name())) {
        score += 50;
    }
    // No RSSI in the scan line scores as the weakest signal.
    const int rssi = device.device_rssi() == 0 ? -100 : device.device_rssi();
    if (rssi >= -30) {
        score += 50;
    } else if (rssi >= -60) {
        score += 30;
    } else if (rssi >= -80) {
        score += 10;
    }
    return score;
}

// The name rules come first: gaining a name replaces at once, and an unnamed sighting cannot
// displace a named row however strong it is. Past them both sides agree on having a name, so the
// score gap reflects signal alone.
bool BLEDeviceStorage::should_update_device(const BLEDeviceRow& row, const BLEBlueVO& device) const
{
    const bool named = holds_name(device.device_name());
    if (named && row.has_name == 0) {
        return true;
    }
    if (!named && row.has_name != 0) {
        return false;
    }
    const int score = _calculate_quality_score(device);
    // An equal or better score waits for the row to age. Named at -70 (60) then at -55 (80) is a
    // gap of 20, so it waits; from -70 to -25 (100) the gap is 40 and the last line replaces
    // immediately. A lower score does not replace, whatever the row's age.
    if (score >= row.quality_score && now() - row.timestamp > kReplaceAfterSeconds) {
        return true;
    }
    return score - row.quality_score > kReplaceScoreMargin;
}

bool BLEDeviceStorage::add_or_update_device(const std::optional<BLEBlueVO>& device)
{
    // Checked before the lock is taken, since it needs nothing of the store.
    if (!device || device->device_address().isEmpty()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    try {
        // Thrown to reach the handler below, so a closed store is logged and answered with false
        // like any other database error.
        if (!statements_) {
            throw DatabaseError(kNoConnection);
        }
        const QString& address = device->device_address();
        const QString& peer = device->addr_id_peer();

        // The row is copied out and the lookup reset at the end of the block, so the read is
        // finished before the write begins.
        std::optional<BLEDeviceRow> row;
        {
            SqliteStatement& lookup = statements_->lookup;
            StatementResetter resetter(lookup);
            lookup.bind(1, address);
            lookup.bind(2, peer);
            if (lookup.step()) {
                auto text = [&](const char* name) { return lookup.column_text(lookup.column_index(name)); };
                auto integer = [&](const char* name) { return lookup.column_int(lookup.column_index(name)); };
                row = BLEDeviceRow{
                    .device_address = text("device_address"),
                    .addr_type = text("addr_type"),
                    .addr_id_peer = text("addr_id_peer"),
                    .device_rssi = integer("device_rssi"),
                    .device_name = text("device_name"),
                    .timestamp = lookup.column_double(lookup.column_index("timestamp")),
                    .has_name = integer("has_name"),
                    .quality_score = integer("quality_score"),
                };
            }
        }

        const double current_time = now();
        const int has_name = holds_name(device->device_name()) ? 1 : 0;
        const int score = _calculate_quality_score(*device);

        if (!row) {
            SqliteStatement& insert = statements_->insert;
            StatementResetter resetter(insert);
            insert.bind(1, address);
            insert.bind(2, device->addr_type());
            insert.bind(3, peer);
            insert.bind(4, device->device_rssi());
            insert.bind(5, device->device_name());
            insert.bind(6, current_time);
            insert.bind(7, has_name);
            insert.bind(8, score);
            insert.run();
            // Follows the successful run, so a failed insert leaves the signature matching the
            // table.
            add_term(stored_, signature_term(address, peer, device->device_name(), device->device_rssi()));
            TLOG_DEBUG("新增BLE设备: {}#{}, 质量评分: {}", address, peer, score);
            return true;
        }
        if (should_update_device(*row, *device)) {
            // The new value of each of kUpdatedColumns, in its order, and
            // whether it differs from the stored one.
            const std::array<std::pair<bool, QVariant>, kUpdatedColumns.size()> values{{
                {device->addr_type() != row->addr_type, device->addr_type()},
                {device->device_rssi() != row->device_rssi, device->device_rssi()},
                {device->device_name() != row->device_name, device->device_name()},
                {has_name != row->has_name, has_name},
                {score != row->quality_score, score},
            }};
            // Bit i stands for column i of kUpdatedColumns. If only the RSSI and the score differ,
            // bits 1 and 4 give 2 + 16 = 18, and the parameters are timestamp, RSSI, score,
            // address, peer.
            unsigned mask = 0;
            for (std::size_t i = 0; i < values.size(); ++i) {
                mask |= values[i].first ? 1U << i : 0U;
            }
            SqliteStatement& update = statements_->update(*db_, mask);
            StatementResetter resetter(update);
            int index = 1;
            update.bind(index++, current_time);
            // Walks the values in the same order in which the SQL text was assembled, so index
            // stays in step with its placeholders.
            for (const auto& [changed, value] : values) {
                if (changed) {
                    update.bind(index++, value);
                }
            }
            update.bind(index++, address);
            update.bind(index, peer);
            update.run();
            // Takes out the term of the values read before the update, then adds the new one. When
            // name and RSSI are unchanged the two cancel, so a refreshed timestamp returns true
            // here yet does not count as a stored change.
            remove_term(stored_, signature_term(address, peer, row->device_name, row->device_rssi));
            add_term(stored_, signature_term(address, peer, device->device_name(), device->device_rssi()));
            TLOG_DEBUG("更新BLE设备: {}#{}, 新质量评分: {}", address, peer, score);
            return true;
        }
        return false;
    } catch (const std::exception& e) {
        TLOG_ERROR("添加/更新设备失败: {}", e.what());
        return false;
    }
}

// ------------------------------------------------------------ reads

QList<BLEBlueVO> BLEDeviceStorage::read_devices(std::optional<int> rssi_threshold)
{
    // Expects the lock held and statements_ set, which both callers check. The resetter leaves the
    // shared statement ready for its next use even if a step throws.
    SqliteStatement& select = rssi_threshold ? statements_->select_rssi : statements_->select_all;
    StatementResetter resetter(select);
    if (rssi_threshold) {
        select.bind(1, *rssi_threshold);
    }
    QList<BLEBlueVO> devices;
    while (select.step()) {
        devices.append(BLEBlueVO(select.column_text(0), select.column_text(1), select.column_text(2),
                                 select.column_int(3), select.column_text(4)));
    }
    return devices;
}

QList<BLEBlueVO> BLEDeviceStorage::get_all_devices_sorted()
{
    std::lock_guard lock(mutex_);
    if (!statements_) {
        TLOG_WARNING("SQLite连接不可用,返回空结果");
        return {};
    }
    try {
        return read_devices(std::nullopt);
    } catch (const std::exception& e) {
        TLOG_ERROR("获取设备列表失败: {}", e.what());
        return {};
    }
}

QList<BLEBlueVO> BLEDeviceStorage::get_devices_by_rssi_threshold(int rssi_threshold)
{
    std::lock_guard lock(mutex_);
    if (!statements_) {
        TLOG_WARNING("SQLite连接不可用,返回空结果");
        return {};
    }
    try {
        QList<BLEBlueVO> devices = read_devices(rssi_threshold);
        TLOG_DEBUG("RSSI过滤查询: 阈值={}dBm, 结果={}个设备", rssi_threshold, devices.size());
        return devices;
    } catch (const std::exception& e) {
        TLOG_ERROR("RSSI阈值查询失败: {}", e.what());
        return {};
    }
}

bool BLEDeviceStorage::has_data_changed(const QList<BLEBlueVO>& devices)
{
    // Hashed before locking because only the argument is read. The remembered signature is shared
    // with check_stored_change, so a call to either method moves the baseline of both.
    const Signature signature = signature_of(devices);
    std::lock_guard lock(mutex_);
    if (signature == last_signature_) {
        return false;
    }
    last_signature_ = signature;
    return true;
}

BLEDeviceStorage::StoredChange BLEDeviceStorage::check_stored_change()
{
    std::lock_guard lock(mutex_);
    // Without a connection no device can be read, as get_all_devices_sorted finds.
    const Signature current = statements_ ? stored_ : Signature{};
    // The comparison must come before the assignment; asking twice with no write in between gives
    // true at most the first time.
    const bool changed = current != last_signature_;
    last_signature_ = current;
    return {changed, static_cast<int>(current.count)};
}

int BLEDeviceStorage::get_device_count()
{
    std::lock_guard lock(mutex_);
    try {
        // A result of 0 can therefore mean an empty table, a closed store or a failed query.
        if (!statements_) {
            throw DatabaseError(kNoConnection);
        }
        SqliteStatement& count = statements_->count;
        StatementResetter resetter(count);
        return count.step() ? count.column_int(0) : 0;
    } catch (const std::exception& e) {
        TLOG_ERROR("获取设备数量失败: {}", e.what());
        return 0;
    }
}

// ------------------------------------------------------------ connection

bool BLEDeviceStorage::is_connected_locked()
{
    // A held pointer is not enough: a small query is run to see whether the connection still
    // answers, and a failure counts as disconnected instead of being thrown.
    if (!db_) {
        return false;
    }
    try {
        SqliteStatement probe = db_->prepare(QStringLiteral("SELECT 1"));
        return probe.step();
    } catch (const std::exception&) {
        return false;
    }
}

bool BLEDeviceStorage::is_connected()
{
    std::lock_guard lock(mutex_);
    return is_connected_locked();
}

void BLEDeviceStorage::close_locked() noexcept
{
    // Statements go first, as a SQLite connection cannot be fully closed while prepared statements
    // are open. The pointer is cleared even when closing fails, and calling this again does
    // nothing.
    statements_.reset();
    if (!db_) {
        return;
    }
    try {
        db_->close();
        TLOG_DEBUG("SQLite连接已关闭,数据持久化保存");
    } catch (const std::exception& e) {
        TLOG_WARNING("关闭数据库连接时出错: {}", e.what());
    }
    db_.reset();
}

void BLEDeviceStorage::close()
{
    // Afterwards reads return empty results and writes return false until reconnect_if_needed
    // succeeds. The session flag is left as it is.
    std::lock_guard lock(mutex_);
    close_locked();
}

void BLEDeviceStorage::reconnect_if_needed()
{
    // Uses the helpers that do not lock, because locking the mutex twice on one thread would be
    // undefined behaviour.
    std::lock_guard lock(mutex_);
    if (is_connected_locked()) {
        return;
    }
    TLOG_INFO("重新连接SQLite数据库");
    try {
        // Reads the rows back into the signature but leaves the session and the remembered list
        // alone, so a running scan carries on. A failure is only logged, and the store stays
        // closed.
        _init_database();
    } catch (const std::exception& e) {
        TLOG_ERROR("重连数据库失败: {}", e.what());
    }
}

}  // namespace tessara
