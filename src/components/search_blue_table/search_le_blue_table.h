#pragma once
// The devices an LE Audio search of the Zolten dongle has found.

#include "components/search_blue_table/device_search_table.h"
#include "cores/vo/le_blue_vo.h"

#include <QList>

#include <optional>

namespace tessara {

class SearchLEBlueTable : public DeviceSearchTable {
    Q_OBJECT
public:
    /// Columns "Device Name", "Address", "RSSI", "AVD SID" (the main window's
    /// form shows "ADV SID").
    explicit SearchLEBlueTable(QWidget* parent = nullptr);

    /// Replaces every row by `devices`, in list order; an empty list changes
    /// nothing.
    void set_blue(const QList<LEBlueVO>& devices);
    /// One device per row that holds all four items and an RSSI that parses.
    QList<LEBlueVO> get_blue() const;
    /// The selected row's device, only when it holds all four items and an
    /// RSSI that parses.
    std::optional<LEBlueVO> current_selected() const;
};

}  // namespace tessara
