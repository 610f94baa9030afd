/*
 * Fills the four-column result table from texts and reads it back. set_rows() writes fresh items
 * with signals held back and fits the heights once at the end; row_cells() and parse_rssi() are
 * the reading side on which complete_row() builds. Changes to single cells reach
 * on_item_changed(), which refits the heights.
 */
#include "components/search_blue_table/device_search_table.h"

#include "utils/py_text.h"
#include "utils/qt_utils.h"

#include <QHeaderView>

#include <limits>

namespace tessara {
namespace {

QTableWidgetItem* fixed_item(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // New items are editable by default, and the table's edit triggers cover all columns, so this
    // flag is what locks a cell.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QTableWidgetItem* editable_item(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

}  // namespace

DeviceSearchTable::DeviceSearchTable(const QString& fourth_header, QWidget* parent) : QTableWidget(parent)
{
    setColumnCount(4);
    setHorizontalHeaderLabels(
        {QStringLiteral("Device Name"), QStringLiteral("Address"), QStringLiteral("RSSI"), fourth_header});
    setWordWrap(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // Sorting could move a row while set_rows() is still filling it by index.
    setSortingEnabled(false);
    connect(this, &QTableWidget::itemChanged, this, &DeviceSearchTable::on_item_changed);
}

void DeviceSearchTable::set_rows(const std::vector<RowTexts>& rows)
{
    if (rows.empty()) {
        return;
    }
    {
        // Otherwise each Address item set below would fire itemChanged and refit all rows.
        block_signals guard{this};
        setRowCount(0);
        setRowCount(static_cast<int>(rows.size()));
        for (int row = 0; row < rowCount(); ++row) {
            const RowTexts& texts = rows[static_cast<std::size_t>(row)];
            setItem(row, name_column, fixed_item(texts[name_column]));
            setItem(row, address_column, editable_item(texts[address_column]));
            setItem(row, rssi_column, fixed_item(texts[rssi_column]));
            setItem(row, fourth_column, fixed_item(texts[fourth_column]));
            setVerticalHeaderItem(row, new QTableWidgetItem(QString::number(row + 1)));
        }
    }
    resizeRowsToContents();
}

void DeviceSearchTable::clear_blue()
{
    setRowCount(0);
    setRowCount(1);
    setItem(0, address_column, editable_item(QStringLiteral("Enter Address")));
}

DeviceSearchTable::RowCells DeviceSearchTable::row_cells(int row) const
{
    RowCells cells;
    for (int column = 0; column < 4; ++column) {
        // A cell without an item stays empty, which differs from an item with empty text;
        // complete_row() rejects only the former.
        if (const QTableWidgetItem* cell = item(row, column)) {
            cells[static_cast<std::size_t>(column)] = cell->text();
        }
    }
    return cells;
}

std::optional<int> DeviceSearchTable::selected_row() const
{
    std::optional<int> first;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        // selectedIndexes() holds one index per cell in no promised order, hence the search for
        // the smallest row.
        if (!first || index.row() < *first) {
            first = index.row();
        }
    }
    return first;
}

std::optional<int> DeviceSearchTable::parse_rssi(const QString& text)
{
    // In UTF-32 each code point is one element, so digits beyond the 16-bit range are not split.
    const std::u32string chars = py::strip(text).toStdU32String();
    std::size_t pos = 0;
    bool negative = false;
    if (pos < chars.size() && (chars[pos] == U'+' || chars[pos] == U'-')) {
        negative = chars[pos] == U'-';
        ++pos;
    }
    if (pos == chars.size()) {
        return std::nullopt;
    }
    // This is 2147483648, the magnitude of the lowest int. Capping at each digit keeps the sum
    // from overflowing: "-99999999999" ends at -2147483648, and the positive text at 2147483647.
    constexpr long long limit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
    long long magnitude = 0;
    for (; pos < chars.size(); ++pos) {
        if (!py::is_decimal(chars[pos])) {
            return std::nullopt;
        }
        magnitude = std::min(limit, magnitude * 10 + py::decimal_value(chars[pos]));
    }
    if (negative) {
        return static_cast<int>(-magnitude);
    }
    return static_cast<int>(std::min<long long>(magnitude, std::numeric_limits<int>::max()));
}

void DeviceSearchTable::on_item_changed(QTableWidgetItem* item)
{
    if (item != nullptr && item->column() == address_column) {
        resizeRowsToContents();
    }
}

}  // namespace tessara
