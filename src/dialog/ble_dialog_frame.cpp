/*
 * Sets icon, title and help button; call it before show(), since changing window flags hides a
 * window.
 */
#include "dialog/ble_dialog_frame.h"

#include "cores/paths.h"

#include <QIcon>

namespace tessara {

void apply_ble_dialog_frame(QDialog& dialog, const QString& title)
{
    dialog.setWindowIcon(QIcon(paths::BLE_LOGO_FILE()));
    dialog.setWindowTitle(title);
    dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, true);
}

}  // namespace tessara
