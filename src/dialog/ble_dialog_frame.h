#pragma once
// What the BLE tool's four parameter dialogs share: a window of their own
// with the BLE icon, a title and the title bar's help button.  Closing one
// (Cancel, Escape or the title bar) goes through QDialog::reject(): the
// dialog hides, keeps its values and emits `rejected` once.

#include <QDialog>
#include <QString>

namespace tessara {

void apply_ble_dialog_frame(QDialog& dialog, const QString& title);

}  // namespace tessara
