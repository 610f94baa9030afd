#pragma once
// The BLE window's table of scanned devices, one row per device (address and
// address id peer), refreshed from the device store after every change: only
// the cells that changed are rewritten, unless the row count changes a lot.
// The user may sort by a header, edit the Address and Type cells (to connect
// to a device the scan did not list) and resize columns within their limits;
// the widths are kept per user in ~/.qtTessara/table_settings.json.
//
//   table->set_blue(store.get_devices_by_rssi_threshold(-70));
//   if (auto device = table->current_selected()) connect_to(*device, table->current_connect_type());

#include "cores/vo/ble_blue_vo.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTableWidget>
#include <QTimer>

#include <array>
#include <optional>
#include <vector>

namespace tessara {

class SearchBLEBlueTable : public QTableWidget {
    Q_OBJECT
public:
    enum Column { Address = 0, Rssi = 1, Name = 2, Type = 3, IdPeer = 4 };

    struct ColumnConfig {
        int min_width;
        int preferred_width;
        int max_width;
    };
    /// Width limits per column, in pixels.
    static constexpr std::array<ColumnConfig, 5> _COLUMN_CONFIG{{
        {140, 180, 300},
        {60, 80, 100},
        {100, 180, 300},
        {60, 80, 100},
        {60, 80, 100},
    }};
    /// This table's key in the settings file.
    static constexpr const char* SETTINGS_KEY = "SearchBLEBlueTable_ColumnWidths";

    struct PerformanceStats {
        qint64 update_count = 0;
        double last_update_time_ms = 0.0;
        /// Over all updates so far; 0 before the first.
        double average_update_time_ms = 0.0;
        qint64 differential_updates = 0;
        qint64 full_rebuilds = 0;
        qint64 total_items_updated = 0;
        qint64 total_items_added = 0;
        qint64 total_items_removed = 0;
    };

    explicit SearchBLEBlueTable(QWidget* parent = nullptr);

    /// Shows `blue_list`; an empty list changes nothing.
    void set_blue(const QList<BLEBlueVO>& blue_list);
    /// One placeholder row: "Enter Address" in its Address cell, editable.
    void clear_blue();
    /// The selected row as a device, with the user's edits; nothing without
    /// a selected row, without its Address or Type cell, or with an RSSI text
    /// that is not an integer.
    std::optional<BLEBlueVO> current_selected() const;
    /// The selected row's Type read as a decimal after "0x" is removed ("0x1"
    /// gives 1); -1 without a selection or for a text that is not a number.
    int current_connect_type() const;
    /// Every complete row, top to bottom.
    QList<BLEBlueVO> get_blue() const;
    /// Preferred widths, nothing recorded, saved.
    void reset_column_widths();
    PerformanceStats get_performance_stats() const;

    /// ~/.qtTessara/table_settings.json.
    static QString settings_file();

private:
    using Key = QPair<QString, QString>;  // address, address id peer

    void _full_rebuild(const QList<BLEBlueVO>& blue_list);
    void _differential_update(const QList<BLEBlueVO>& blue_list);
    void _create_row_items(int row, const BLEBlueVO& device);
    bool _update_row_if_changed(int row, const BLEBlueVO& device);
    void _rebuild_address_map();
    Key row_key(int row) const;
    void _on_item_changed(QTableWidgetItem* item);
    void _request_height_fit();
    void _fit_heights();
    void _on_column_resized(int index, int old_width, int new_width);
    void _save_column_widths();
    void _load_column_widths();
    void _log_performance_stats();

    /// Writes cells with the table's signals blocked and sorting suspended.
    template <typename Write>
    void write_cells(Write&& write);

    QHash<Key, int> address_to_row_;
    QMap<int, int> column_widths_;  // recorded user widths by column
    bool widths_loaded_ = false;
    QSet<int> handling_;  // columns whose width report is being handled

    qint64 update_count_ = 0;
    double last_update_time_ms_ = 0.0;
    std::vector<double> update_times_ms_;
    qint64 differential_updates_ = 0;
    qint64 full_rebuilds_ = 0;
    qint64 total_items_updated_ = 0;
    qint64 total_items_added_ = 0;
    qint64 total_items_removed_ = 0;

    QTimer height_fit_timer_;
    bool height_fit_pending_ = false;
};

}  // namespace tessara
