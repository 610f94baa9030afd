/*
 * Writes LE Audio search results as rows of four texts and rebuilds devices from those cells on
 * request.
 */
#include "components/search_blue_table/search_le_blue_table.h"

namespace tessara {

SearchLEBlueTable::SearchLEBlueTable(QWidget* parent) : DeviceSearchTable(QStringLiteral("AVD SID"), parent) {}

void SearchLEBlueTable::set_blue(const QList<LEBlueVO>& devices)
{
    std::vector<RowTexts> rows;
    rows.reserve(static_cast<std::size_t>(devices.size()));
    for (const LEBlueVO& device : devices) {
        rows.push_back({device.blue_name(), device.device_address(), QString::number(device.rssi()), device.adv_sid()});
    }
    set_rows(rows);
}

QList<LEBlueVO> SearchLEBlueTable::get_blue() const
{
    return complete_rows<LEBlueVO>();
}

std::optional<LEBlueVO> SearchLEBlueTable::current_selected() const
{
    const std::optional<int> row = selected_row();
    if (!row) {
        return std::nullopt;
    }
    // Uses the same kind of row conversion as get_blue, so a selected row with a missing item
    // gives nothing instead of a device with defaults.
    return complete_row<LEBlueVO>(*row);
}

}  // namespace tessara
