/*
 * Turns classic search results into four texts per row for the base table, and turns the rows back
 * into devices from their cells. This class keeps no device list of its own. Reading the whole
 * table skips a row with a gap, while reading the selected row fills most gaps with defaults.
 */
#include "components/search_blue_table/search_blue_table.h"

namespace tessara {

SearchBlueTable::SearchBlueTable(QWidget* parent) : DeviceSearchTable(QStringLiteral("Class"), parent) {}

void SearchBlueTable::set_blue(const QList<BlueVO>& devices)
{
    std::vector<RowTexts> rows;
    rows.reserve(static_cast<std::size_t>(devices.size()));
    for (const BlueVO& device : devices) {
        rows.push_back(
            {device.blue_name(), device.device_address(), QString::number(device.rssi()), device.class_name()});
    }
    set_rows(rows);
}

QList<BlueVO> SearchBlueTable::get_blue() const
{
    return complete_rows<BlueVO>();
}

std::optional<BlueVO> SearchBlueTable::current_selected() const
{
    const std::optional<int> row = selected_row();
    if (!row) {
        return std::nullopt;
    }
    // More lenient than get_blue: a row with only an Address still gives a device with RSSI 0 and
    // empty texts.
    const RowCells cells = row_cells(*row);
    if (!cells[address_column]) {
        return std::nullopt;
    }
    int rssi = 0;
    if (cells[rssi_column]) {
        const std::optional<int> parsed = parse_rssi(*cells[rssi_column]);
        if (!parsed) {
            return std::nullopt;
        }
        rssi = *parsed;
    }
    return BlueVO(*cells[address_column], rssi, cells[name_column].value_or(QString()),
                  cells[fourth_column].value_or(QString()));
}

}  // namespace tessara
