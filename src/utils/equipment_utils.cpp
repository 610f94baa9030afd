#include "utils/equipment_utils.h"

#include "cores/errors.h"

#include <QStringList>

namespace tessara {

QString EquipmentUtils::get_equipment_type(const QString& text)
{
    if (text.isEmpty()) {
        return {};
    }
    // Every single blank separates: two blanks in a row give an empty piece.
    for (const QString& piece : text.split(QLatin1Char(' '))) {
        if (piece.toUpper().startsWith(QLatin1Char('Z'))) {
            return piece;
        }
    }
    throw LookupError(QStringLiteral("no model word in the system information: ") + text);
}

}  // namespace tessara
