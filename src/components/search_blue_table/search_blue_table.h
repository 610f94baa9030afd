#pragma once
// The devices a classic search of the Zolten dongle has found.

#include "components/search_blue_table/device_search_table.h"
#include "cores/vo/blue_vo.h"

#include <QList>

#include <optional>

namespace tessara {

class SearchBlueTable : public DeviceSearchTable {
    Q_OBJECT
public:
    /// Columns "Device Name", "Address", "RSSI", "Class".
    explicit SearchBlueTable(QWidget* parent = nullptr);

    /// Replaces every row by `devices`, in list order; an empty list changes
    /// nothing.
    void set_blue(const QList<BlueVO>& devices);
    /// One device per row that holds all four items and an RSSI that parses.
    QList<BlueVO> get_blue() const;
    /// The selected row's device: nothing without a selected row or an
    /// Address item; missing name and class are empty, a missing RSSI 0, an
    /// RSSI that does not parse gives nothing.
    std::optional<BlueVO> current_selected() const;
};

}  // namespace tessara
