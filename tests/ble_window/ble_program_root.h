#pragma once
// A program root for the BLE tool: dependences/ with the default
// quick-command file (writable) and, when asked, the window icon.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "checkout_paths.h"

namespace tessara::test {

/// The path of the default quick-command file in `root`, empty when it could
/// not be laid out.
inline QString lay_out_ble_root(const QString& root, bool with_icon = false)
{
    const QString cmd_file = QDir(root).filePath("dependences/default_zarvo_cmd.json");
    if (!QDir(root).mkpath("dependences") || !QFile::copy(DEFAULT_ZARVO_CMD, cmd_file)) {
        return {};
    }
    QFile::setPermissions(cmd_file, QFile::ReadOwner | QFile::WriteOwner);
    if (with_icon) {
        const QString icon = QFileInfo(QString(DEFAULT_ZARVO_CMD)).dir().filePath("BLELogo.ico");
        if (!QFile::copy(icon, QDir(root).filePath("dependences/BLELogo.ico"))) {
            return {};
        }
    }
    return cmd_file;
}

}  // namespace tessara::test
