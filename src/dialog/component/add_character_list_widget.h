#pragma once
// The check list of characteristic properties in the add-characteristic
// dialog: one checkable row per property, in the enumeration's order.

#include "cores/enums.h"

#include <QListWidget>
#include <QString>

#include <vector>

namespace tessara {

class AddCharacterListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit AddCharacterListWidget(QWidget* parent = nullptr);

    /// The checked members, in row order.
    std::vector<CharacteristicPropertyEnum> get_selected_properties() const;
    /// "0" with nothing checked, else "0x" and two upper-case hex digits of
    /// the checked members' OR ("0x0A", "0x3F").
    QString get_combined_value() const;
};

}  // namespace tessara
