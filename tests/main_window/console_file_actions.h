#pragma once
// File-dialog answers of the console's file tests beyond the modal helper's own.

#include "modal_helper.h"

#include <QFileDialog>
#include <QString>

namespace tessara::test {

/// Picks `path` in a save dialog whose own replace question the user has
/// already answered Yes (the platform dialogs ask before the window does).
inline testing::ModalAction choose_file_to_replace(const QString& path)
{
    return [path](QWidget* window) {
        if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();  // public in QDialog
        }
    };
}

}  // namespace tessara::test
