/*
 * Shows BLE devices in five columns, keeps the rows in step with new device lists and reads them
 * back as BLEBlueVO. set_blue() either rewrites the table or patches it by key (address and peer
 * ID); both ways run inside write_cells(), which holds back signals and sorting and then rebuilds
 * address_to_row_. Cell changes outside it reach _on_item_changed(), which renews the map and asks
 * for a delayed height fit. Column widths are clamped, recorded in column_widths_ and merged into
 * a JSON settings file, which resizes write only once loading has been tried.
 */
#include "components/search_blue_table/search_ble_blue_table.h"

#include "utils/logger.h"
#include "utils/py_text.h"
#include "utils/qt_utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace tessara {
namespace {

using Json = nlohmann::ordered_json;

const QString kPlaceholder = QStringLiteral("Enter Address");

const QString kStyleSheet = QStringLiteral(
    "QTableWidget { background-color: white; alternate-background-color: #eff6fc; gridline-color: #e9ecef;"
    " selection-background-color: #e3f2fd; outline: none; }"
    "QTableWidget::item { padding: 4px 8px; border: none; outline: none; }"
    "QTableWidget::item:selected { background-color: #c7e0f4; color: #000000; border: none; outline: none; }"
    "QTableWidget::item:hover { background-color: #c7e0f4; }"
    "QHeaderView::section { background-color: #f8f9fa; border: 1px solid #dee2e6; padding: 3px 6px;"
    " font-weight: bold; color: #495057; height: 24px; }"
    "QHeaderView::section:vertical { qproperty-defaultAlignment: AlignCenter; }");

/// Python's `int(text)`: blanks around, an optional sign, decimal digits.
std::optional<int> read_int(const QString& text)
{
    const QString digits = py::strip(text);
    bool ok = false;
    // Empty text, stray characters and numbers past the int range all clear ok, so they read as
    // nothing and not as 0.
    const int value = digits.toInt(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

QTableWidgetItem* make_item(const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    if (!editable) {
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    return item;
}

/// RSSI items hold an integer, so that the column sorts by number.
QTableWidgetItem* make_rssi_item(int rssi)
{
    auto* item = make_item(QString(), false);
    // text() still gives this number as decimal digits, which is how read_int() gets it back.
    item->setData(Qt::DisplayRole, rssi);
    return item;
}

QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // File errors are thrown so that loading and saving can each handle them, together with
        // JSON errors, in one catch.
        throw std::runtime_error(file.errorString().toStdString());
    }
    return file.readAll();
}

/// Replaces `path` whole, or leaves it as it was.
void write_file(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    if (file.write(bytes) != bytes.size()) {
        // A short write must not replace the file (commit may still say yes).
        const std::string error = file.errorString().toStdString();
        file.cancelWriting();
        throw std::runtime_error("short write: " + error);
    }
    if (!file.commit()) {
        throw std::runtime_error(file.errorString().toStdString());
    }
}

}  // namespace

SearchBLEBlueTable::SearchBLEBlueTable(QWidget* parent) : QTableWidget(parent)
{
    // 1. Columns, header and editing.
    setColumnCount(5);
    setHorizontalHeaderLabels({QStringLiteral("Address"), QStringLiteral("RSSI"), QStringLiteral("Name"),
                               QStringLiteral("Type"), QStringLiteral("ID Peer")});
    setWordWrap(true);
    QHeaderView* header = horizontalHeader();
    for (int column = 0; column < columnCount(); ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        // Set before sectionResized is connected, so these starting widths are not recorded in
        // column_widths_.
        setColumnWidth(column, _COLUMN_CONFIG[static_cast<std::size_t>(column)].preferred_width);
    }
    header->setCascadingSectionResizes(false);
    header->setStretchLastSection(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    connect(this, &QTableWidget::itemChanged, this, &SearchBLEBlueTable::_on_item_changed);

    // 2. The deferred height fit.
    height_fit_timer_.setSingleShot(true);
    height_fit_timer_.setInterval(50);
    connect(&height_fit_timer_, &QTimer::timeout, this, &SearchBLEBlueTable::_fit_heights);

    // 3. Look.
    setStyleSheet(kStyleSheet);
    setAlternatingRowColors(true);
    verticalHeader()->setDefaultSectionSize(28);
    // Fixed keeps the user from dragging row heights; resizeRowsToContents() can still set them.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    header->setDefaultSectionSize(24);
    header->setMinimumSectionSize(24);
    setFocusPolicy(Qt::NoFocus);

    // 4. Widths stay within their limits.
    connect(header, &QHeaderView::sectionResized, this, &SearchBLEBlueTable::_on_column_resized);

    // 5. The placeholder row, then the saved widths.
    QTimer::singleShot(500, this, &SearchBLEBlueTable::clear_blue);
    QTimer::singleShot(600, this, &SearchBLEBlueTable::_load_column_widths);
}

QString SearchBLEBlueTable::settings_file()
{
    return QDir::homePath() + QStringLiteral("/.qtTessara/table_settings.json");
}

// ------------------------------------------------------------ rows

template <typename Write>
void SearchBLEBlueTable::write_cells(Write&& write)
{
    // With signals on, each Address cell written would rebuild the map and restart the height
    // timer. The guard lasts to the end of the function, so it covers the re-sort too.
    block_signals guard{this};
    const bool sorting = isSortingEnabled();
    // With sorting on, setting a cell in the sorted column can move its row at once, and the row
    // numbers used by write() would no longer hold.
    setSortingEnabled(false);
    write();
    // Restoring sorting re-sorts whole rows by the active column.
    setSortingEnabled(sorting);
    // Comes last because the re-sort above changes which row a key is in.
    _rebuild_address_map();
}

void SearchBLEBlueTable::set_blue(const QList<BLEBlueVO>& blue_list)
{
    // An empty list leaves the shown rows alone; emptying the table is clear_blue()'s part.
    if (blue_list.isEmpty()) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // From 101 to 500 devices the present setting stays, so a list hovering around one limit does
    // not switch the colours back and forth.
    if (blue_list.size() > 500) {
        setAlternatingRowColors(false);
    } else if (blue_list.size() <= 100) {
        setAlternatingRowColors(true);
    }
    const int rows = rowCount();
    // Patching pays while the sizes are close. With 40 rows the limit is 50, so 90 devices are
    // patched in and 91 cause a rebuild; with 300 rows it is 150. After clear_blue() there is one
    // row, so up to 51 devices are patched in, and the placeholder goes as a row that is not
    // listed.
    const double limit = std::max(rows * 0.5, 50.0);
    if (rows == 0 || std::abs(blue_list.size() - rows) > limit) {
        _full_rebuild(blue_list);
        ++full_rebuilds_;
    } else {
        _differential_update(blue_list);
        ++differential_updates_;
    }
    // Nanoseconds to milliseconds. A height fit left to the timer is not part of this time.
    last_update_time_ms_ = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    update_times_ms_.push_back(last_update_time_ms_);
    ++update_count_;
    if (update_count_ % 100 == 0) {
        _log_performance_stats();
    }
}

void SearchBLEBlueTable::_full_rebuild(const QList<BLEBlueVO>& blue_list)
{
    write_cells([&] {
        // Dropping to zero rows first deletes the old items, so nothing of them survives in the
        // new rows.
        setRowCount(0);
        setRowCount(static_cast<int>(blue_list.size()));
        for (int row = 0; row < blue_list.size(); ++row) {
            _create_row_items(row, blue_list[row]);
        }
    });
    // Measuring many rows takes time, so above 100 the fit waits for the timer and set_blue()
    // returns sooner.
    if (blue_list.size() > 100) {
        _request_height_fit();
    } else {
        resizeRowsToContents();
    }
}

void SearchBLEBlueTable::_create_row_items(int row, const BLEBlueVO& device)
{
    setItem(row, Address, make_item(device.device_address(), true));
    setItem(row, Rssi, make_rssi_item(device.device_rssi()));
    setItem(row, Name, make_item(device.device_name(), false));
    setItem(row, Type, make_item(device.addr_type(), true));
    setItem(row, IdPeer, make_item(device.addr_id_peer(), false));
}

// Writes only the cells that differ and tells whether there were any. The address is not compared,
// since the caller found the row by a key that contains it. A Type typed in by the user is
// replaced when the device is listed with another one.
bool SearchBLEBlueTable::_update_row_if_changed(int row, const BLEBlueVO& device)
{
    bool changed = false;
    QTableWidgetItem* rssi = item(row, Rssi);
    if (rssi == nullptr) {
        setItem(row, Rssi, make_rssi_item(device.device_rssi()));
        changed = true;
    } else if (rssi->data(Qt::DisplayRole) != QVariant(device.device_rssi())) {
        rssi->setData(Qt::DisplayRole, device.device_rssi());
        changed = true;
    }
    const std::pair<int, const QString*> texts[] = {
        {Name, &device.device_name()}, {Type, &device.addr_type()}, {IdPeer, &device.addr_id_peer()}};
    for (const auto& [column, text] : texts) {
        QTableWidgetItem* cell = item(row, column);
        if (cell == nullptr) {
            setItem(row, column, make_item(*text, column == Type));
            changed = true;
        } else if (cell->text() != *text) {
            cell->setText(*text);
            changed = true;
        }
    }
    return changed;
}

void SearchBLEBlueTable::_differential_update(const QList<BLEBlueVO>& blue_list)
{
    // The later of two entries with one key counts.
    QHash<Key, qsizetype> listed;
    for (qsizetype i = 0; i < blue_list.size(); ++i) {
        listed.insert(Key(blue_list[i].device_address(), blue_list[i].addr_id_peer()), i);
    }
    qint64 updated = 0;
    qint64 added = 0;
    qint64 removed = 0;
    write_cells([&] {
        // The loop below asks the map which row stands for a key, so the map must match the rows
        // as they are now.
        _rebuild_address_map();
        QList<int> gone;
        for (int row = 0; row < rowCount(); ++row) {
            const Key key = row_key(row);
            const auto found = listed.constFind(key);
            // If rows 2 and 5 show the same key, the map holds 5: row 5 is updated, and row 2 is
            // neither updated nor removed as long as the key is listed.
            if (found == listed.constEnd() || address_to_row_.value(key) != row) {
                // Not listed, or a row further down shows the same key.
                if (found == listed.constEnd()) {
                    gone.append(row);
                }
                continue;
            }
            if (_update_row_if_changed(row, blue_list[*found])) {
                ++updated;
            }
        }
        // From the bottom up, because each removal shifts the rows below it: with rows 1 and 3 to
        // go, removing 1 first would turn 3 into 2.
        for (auto it = gone.crbegin(); it != gone.crend(); ++it) {
            removeRow(*it);
            ++removed;
        }
        QList<qsizetype> missing;
        for (auto it = listed.constBegin(); it != listed.constEnd(); ++it) {
            // The removals have made the map's row numbers stale, but only its keys are asked for
            // here, and the keys of removed rows are not in the list.
            if (!address_to_row_.contains(it.key())) {
                missing.append(it.value());
            }
        }
        // A hash is walked in no useful order; sorting the indexes adds new devices in the order
        // of the list.
        std::sort(missing.begin(), missing.end());
        for (qsizetype index : missing) {
            const int row = rowCount();
            insertRow(row);
            _create_row_items(row, blue_list[index]);
            ++added;
        }
    });
    total_items_updated_ += updated;
    total_items_added_ += added;
    total_items_removed_ += removed;
}

// Must build the key just as _differential_update() does from a device, or no row would be found
// again. A missing item counts as empty text.
SearchBLEBlueTable::Key SearchBLEBlueTable::row_key(int row) const
{
    const QTableWidgetItem* address = item(row, Address);
    const QTableWidgetItem* peer = item(row, IdPeer);
    return Key(address != nullptr ? address->text() : QString(), peer != nullptr ? peer->text() : QString());
}

void SearchBLEBlueTable::_rebuild_address_map()
{
    address_to_row_.clear();
    for (int row = 0; row < rowCount(); ++row) {
        // A row without an Address item gets no entry in the map.
        if (item(row, Address) != nullptr) {
            // The row further down wins.
            address_to_row_.insert(row_key(row), row);
        }
    }
}

void SearchBLEBlueTable::clear_blue()
{
    // Changing the row count does not fire itemChanged, so the map keeps the old rows until the
    // placeholder is set below and the handler rebuilds it.
    setRowCount(0);
    setRowCount(1);
    // Written with signals on: the edit handler sees the placeholder too.
    setItem(0, Address, make_item(kPlaceholder, true));
}

// ------------------------------------------------------------ selection

std::optional<BLEBlueVO> SearchBLEBlueTable::current_selected() const
{
    // selectedRows() lists only rows selected across all columns, which SelectRows ensures;
    // SingleSelection leaves at most one.
    const QModelIndexList rows = selectionModel() != nullptr ? selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    const int row = rows.first().row();
    const QTableWidgetItem* address = item(row, Address);
    const QTableWidgetItem* type = item(row, Type);
    // Address and Type are required, while a missing peer ID or name becomes empty text. The
    // placeholder row has no Type item, so selecting it gives nothing.
    if (address == nullptr || type == nullptr) {
        return std::nullopt;
    }
    // A missing RSSI cell counts as 0, but a cell whose text is no integer makes the whole
    // selection count as nothing.
    int rssi = 0;
    if (const QTableWidgetItem* cell = item(row, Rssi)) {
        const std::optional<int> value = read_int(cell->text());
        if (!value) {
            return std::nullopt;
        }
        rssi = *value;
    }
    const QTableWidgetItem* name = item(row, Name);
    const QTableWidgetItem* peer = item(row, IdPeer);
    return BLEBlueVO(address->text(), type->text(), peer != nullptr ? peer->text() : QString(), rssi,
                     name != nullptr ? name->text() : QString());
}

int SearchBLEBlueTable::current_connect_type() const
{
    const std::optional<BLEBlueVO> device = current_selected();
    if (!device) {
        return -1;
    }
    // "0x01" becomes "01" and gives 1. Text that is no decimal number, such as "public", gives -1,
    // the same answer as no selection.
    const QString text = device->addr_type().toLower().remove(QStringLiteral("0x"));
    const std::optional<int> value = read_int(text);
    if (!value) {
        TLOG_ERROR("获取当前连接类型时出错: invalid literal for int() with base 10: '{}'", text);
        return -1;
    }
    return *value;
}

// Returns devices in the order shown, which follows the active sorting. Rows lacking any of the
// five items are passed over, so the placeholder never appears as a device; so are rows whose RSSI
// does not read as an integer.
QList<BLEBlueVO> SearchBLEBlueTable::get_blue() const
{
    QList<BLEBlueVO> devices;
    for (int row = 0; row < rowCount(); ++row) {
        const QTableWidgetItem* cells[5];
        bool complete = true;
        for (int column = 0; column < 5; ++column) {
            cells[column] = item(row, column);
            complete = complete && cells[column] != nullptr;
        }
        if (!complete) {
            continue;
        }
        const std::optional<int> rssi = read_int(cells[Rssi]->text());
        if (!rssi) {
            continue;
        }
        devices.append(
            BLEBlueVO(cells[Address]->text(), cells[Type]->text(), cells[IdPeer]->text(), *rssi, cells[Name]->text()));
    }
    return devices;
}

// ------------------------------------------------------------ edits and heights

void SearchBLEBlueTable::_on_item_changed(QTableWidgetItem* changed)
{
    if (changed == nullptr) {
        return;
    }
    // A typed address gives the row a new key, so the map has to follow. At the next set_blue()
    // such a row counts as not listed and goes, unless the list holds that address with the same
    // peer ID. Type is not part of the key and affects only the height.
    if (changed->column() == Address) {
        _rebuild_address_map();
        _request_height_fit();
    } else if (changed->column() == Type) {
        _request_height_fit();
    }
}

void SearchBLEBlueTable::_request_height_fit()
{
    height_fit_pending_ = true;
    // start() on a running timer begins the 50 ms anew, so a burst of changes ends in one fit
    // after the last of them.
    height_fit_timer_.start();
}

void SearchBLEBlueTable::_fit_heights()
{
    if (height_fit_pending_) {
        resizeRowsToContents();
        height_fit_pending_ = false;
    }
}

// ------------------------------------------------------------ widths

void SearchBLEBlueTable::_on_column_resized(int index, int /*old_width*/, int new_width)
{
    // The stretched last column follows the table's width, not the user.
    if (index < 0 || index >= IdPeer) {
        return;
    }
    const ColumnConfig& config = _COLUMN_CONFIG[static_cast<std::size_t>(index)];
    // Both limits are allowed widths, so the report caused by the clamped width passes this test
    // and the calls do not go on without end.
    if (new_width < config.min_width || new_width > config.max_width) {
        // Reported again, and handled below.
        setColumnWidth(index, std::clamp(new_width, config.min_width, config.max_width));
        return;
    }
    // Setting a neighbour back is reported too; that report must not set
    // back the column whose change is being handled here.
    handling_.insert(index);
    // Puts back other columns that a resize has pushed away from their recorded widths. Each
    // nested report adds its own column to handling_ before it looks at the rest, so the nesting
    // ends after the four columns at most.
    for (int column = 0; column < IdPeer; ++column) {
        if (handling_.contains(column) || !column_widths_.contains(column)) {
            continue;
        }
        const int recorded = column_widths_.value(column);
        // Small drift is tolerated: with 120 recorded, a column now 124 wide stays, and one 130
        // wide returns to 120.
        if (std::abs(columnWidth(column) - recorded) > 5) {
            setColumnWidth(column, recorded);
        }
    }
    handling_.remove(index);
    // Recorded only after the loop. Until then the map may hold this column's former width, which
    // a nested report would restore if handling_ did not keep it out.
    column_widths_.insert(index, new_width);
    // Reports before the saved widths are loaded come from the program
    // setting up; saving them would overwrite the user's file.
    if (widths_loaded_) {
        _save_column_widths();
    }
}

void SearchBLEBlueTable::reset_column_widths()
{
    for (int column = 0; column < IdPeer; ++column) {
        setColumnWidth(column, _COLUMN_CONFIG[static_cast<std::size_t>(column)].preferred_width);
    }
    // The loop above has recorded the default widths through the resize handler, so the clearing
    // must follow it. An empty record is then saved, and the next start keeps the widths set in
    // the constructor.
    column_widths_.clear();
    _save_column_widths();
    TLOG_INFO("✅ 已重置表格列宽到默认值，无级联影响");
}

void SearchBLEBlueTable::_save_column_widths()
{
    try {
        const QString path = settings_file();
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            throw std::runtime_error("cannot create " + QFileInfo(path).absolutePath().toStdString());
        }
        Json settings = Json::object();
        // The file may hold other settings, so it is read first and only the entry under
        // SETTINGS_KEY is replaced. If it cannot be read or parsed, the exception skips the write
        // and the file stays as it was.
        if (QFileInfo::exists(path)) {
            const QByteArray text = read_file(path);
            settings = Json::parse(text.constData(), text.constData() + text.size());
            if (!settings.is_object()) {
                throw std::runtime_error("the settings file does not hold a JSON object");
            }
        }
        Json widths = Json::object();
        for (auto it = column_widths_.constBegin(); it != column_widths_.constEnd(); ++it) {
            // JSON object keys are strings, so column 0 at 150 pixels is stored as "0": 150.
            widths[std::to_string(it.key())] = it.value();
        }
        settings[SETTINGS_KEY] = widths;
        const std::string text = settings.dump(2, ' ', false, Json::error_handler_t::replace);
        write_file(path, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    } catch (const std::exception& e) {
        TLOG_WARNING("保存列宽设置失败: {}", e.what());
    }
}

void SearchBLEBlueTable::_load_column_widths()
{
    try {
        const QString path = settings_file();
        if (QFileInfo::exists(path)) {
            const QByteArray text = read_file(path);
            const Json settings = Json::parse(text.constData(), text.constData() + text.size());
            if (!settings.is_object()) {
                throw std::runtime_error("the settings file does not hold a JSON object");
            }
            const auto found = settings.find(SETTINGS_KEY);
            if (found != settings.end()) {
                for (const auto& [key, value] : found->items()) {
                    std::size_t used = 0;
                    const int index = std::stoi(key, &used);
                    // stoi stops at the first character that is no digit: "1x" gives 1 with one of
                    // two characters used, and is refused here. The exception ends the loading;
                    // widths already applied stay.
                    if (used != key.size()) {
                        throw std::invalid_argument("invalid literal for int() with base 10: '" + key + "'");
                    }
                    // A column number the table does not have is skipped, and the remaining
                    // entries still count.
                    if (index < 0 || index >= columnCount()) {
                        continue;
                    }
                    const ColumnConfig& config = _COLUMN_CONFIG[static_cast<std::size_t>(index)];
                    // The file can be edited by hand, so its widths are held to the same limits as
                    // a drag. A value that is no number throws.
                    const int width = std::clamp(value.get<int>(), config.min_width, config.max_width);
                    setColumnWidth(index, width);
                    // Recorded here as well, because setColumnWidth() reports nothing when the
                    // column already has that width.
                    column_widths_.insert(index, width);
                }
            }
        }
    } catch (const std::exception& e) {
        TLOG_WARNING("加载列宽设置失败: {}", e.what());
    }
    // Set after a failed load too, so that later resizes are saved again.
    widths_loaded_ = true;
}

// ------------------------------------------------------------ statistics

SearchBLEBlueTable::PerformanceStats SearchBLEBlueTable::get_performance_stats() const
{
    const double total = std::accumulate(update_times_ms_.begin(), update_times_ms_.end(), 0.0);
    // The average covers all recorded updates and is 0 before the first, which avoids dividing by
    // zero.
    return PerformanceStats{
        .update_count = update_count_,
        .last_update_time_ms = last_update_time_ms_,
        .average_update_time_ms = update_times_ms_.empty() ? 0.0 : total / static_cast<double>(update_times_ms_.size()),
        .differential_updates = differential_updates_,
        .full_rebuilds = full_rebuilds_,
        .total_items_updated = total_items_updated_,
        .total_items_added = total_items_added_,
        .total_items_removed = total_items_removed_,
    };
}

void SearchBLEBlueTable::_log_performance_stats()
{
    const auto last = update_times_ms_.end();
    // Takes the last 100 times, or all if there are fewer: at update 200 these are entries 100 to
    // 199. set_blue() records a time before calling this, so the range is not empty and the mean,
    // shortest and longest exist. The counters in the log line cover the table's whole life, not
    // just these 100.
    const auto first = update_times_ms_.size() > 100 ? last - 100 : update_times_ms_.begin();
    const double mean = std::accumulate(first, last, 0.0) / static_cast<double>(last - first);
    const auto [shortest, longest] = std::minmax_element(first, last);
    TLOG_INFO("SearchBLEBlueTable性能统计 - 更新次数: {}, 平均耗时: {:.2f}ms, 最大耗时: {:.2f}ms, 最小耗时: {:.2f}ms, "
              "差异化更新: {}, 全量重建: {}, 更新项目: {}, 新增项目: {}, 删除项目: {}",
              update_count_, mean, *longest, *shortest, differential_updates_, full_rebuilds_, total_items_updated_,
              total_items_added_, total_items_removed_);
}

}  // namespace tessara
