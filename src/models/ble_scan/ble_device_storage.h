#pragma once
// The BLE devices found by scans, kept in the SQLite file ble_devices.db: one
// row per device identity (address and address id peer), replaced by a new
// sighting only when the sighting is better (a name, a better signal, or an
// older row), and read back best first, all or above an RSSI threshold.
//
//   BLEDeviceStorage store;                    // paths::DB_FILE()
//   store.start_new_search_session();          // empties the table once
//   if (store.add_or_update_device(device)) ...
//   QList<BLEBlueVO> near = store.get_devices_by_rssi_threshold(-70);
//
// One connection serves the scan thread and the GUI thread; every operation
// runs under the store's lock.  Only the constructor throws.

#include "cores/vo/ble_blue_vo.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tessara {

class SqliteDatabase;

/// One stored row, its columns by name.
struct BLEDeviceRow {
    QString device_address;
    QString addr_type;
    QString addr_id_peer;
    int device_rssi = 0;
    QString device_name;
    double timestamp = 0.0;
    int has_name = 0;
    int quality_score = 0;
};

class BLEDeviceStorage {
public:
    /// Wall-clock seconds since the Unix epoch, with fraction.
    using Clock = std::function<double()>;

    /// Opens (creating when missing) the file at `db_path`, by default
    /// paths::DB_FILE(), and brings its table to the current layout.  Throws
    /// DatabaseError when the file cannot be opened or prepared.  `clock`
    /// replaces the wall clock (tests).
    explicit BLEDeviceStorage(std::optional<QString> db_path = std::nullopt, Clock clock = {});
    ~BLEDeviceStorage();
    BLEDeviceStorage(const BLEDeviceStorage&) = delete;
    BLEDeviceStorage& operator=(const BLEDeviceStorage&) = delete;

    const QString& db_path() const { return db_path_; }

    /// Empties the table unless a session is already active.
    void start_new_search_session();
    /// Ends the session; the rows stay.
    void end_search_session();

    /// Stores a new device or a better sighting of a known one; true when a
    /// row was inserted or changed.  Nothing without an address.
    bool add_or_update_device(const std::optional<BLEBlueVO>& device);
    /// Whether `device` replaces the stored `row` of the same identity.
    bool should_update_device(const BLEDeviceRow& row, const BLEBlueVO& device) const;
    /// 0 to 100: 50 for a name, then 50, 30 or 10 by signal strength.
    int _calculate_quality_score(const BLEBlueVO& device) const;

    /// Every device, best score first, equal scores most recently stored first.
    QList<BLEBlueVO> get_all_devices_sorted();
    /// The devices at or above `rssi_threshold` dBm, in the same order.
    QList<BLEBlueVO> get_devices_by_rssi_threshold(int rssi_threshold);
    /// True when the list (in any order) differs from the one this was last
    /// asked about, which it then remembers; the address type does not count.
    bool has_data_changed(const QList<BLEBlueVO>& devices);
    /// `has_data_changed` of every stored device, without reading the rows:
    /// the store keeps their signature as it writes them.  With the number
    /// of rows.
    struct StoredChange {
        bool changed = false;
        int rows = 0;
    };
    StoredChange check_stored_change();
    int get_device_count();

    /// A connection exists and answers.
    bool is_connected();
    void close();
    /// Reopens the database when the connection is gone.
    void reconnect_if_needed();

    /// What a list's change signature is made of: per device two hashes of
    /// its text (address "#" address id peer ":" name ":" RSSI), summed, and
    /// the number of devices.  The order of the list does not count.
    struct Signature {
        quint64 first = 0;
        quint64 second = 0;
        qint64 count = 0;
        bool operator==(const Signature&) const = default;
    };

private:
    struct Statements;

    void _init_database();
    void _migrate_database_schema();
    void _migrate_to_composite_key();
    void _create_new_table();
    void _create_indexes();
    bool is_connected_locked();
    void close_locked() noexcept;
    QList<BLEBlueVO> read_devices(std::optional<int> rssi_threshold);
    double now() const;

    QString db_path_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::unique_ptr<SqliteDatabase> db_;
    std::unique_ptr<Statements> statements_;
    /// Recomputes `stored_` from the table.
    void read_stored_signature_();

    bool session_active_ = false;
    Signature last_signature_;
    Signature stored_;  // of the rows in the table
};

}  // namespace tessara
