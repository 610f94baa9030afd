#pragma once
#include <QString>

namespace tessara {

class EquipmentUtils {
public:
    /// The model word of a dongle's system-information reply: the first
    /// blank-separated piece whose upper-case form begins with "Z", unchanged.
    /// An empty text gives an empty text; a text without such a piece throws
    /// LookupError.
    static QString get_equipment_type(const QString& text);
};

}  // namespace tessara
