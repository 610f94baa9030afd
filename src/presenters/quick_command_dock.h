#pragma once
// The quick-command dock's Open, Save and Save as, as the main window and the
// BLE tool both have them.  Files go through QuickCommandFile (a refused file
// changes nothing, a write replaces the file whole), questions and errors
// through the message service, and the dock's label names the current file.

#include "models/quick_command_file.h"

#include <QList>
#include <QString>

class QLabel;

namespace tessara {

class CMDBtnTable;
class MessageWidget;

struct QuickCommandDock {
    using Reader = QList<QuickCommandRecord> (*)(const QString& path);

    MessageWidget* messages;
    CMDBtnTable* table;
    QLabel* file_label;
    QString* current_path;  ///< the presenter's current file

    /// Asks for a file and loads it through `read`; a refused file leaves the
    /// table, the current file and the label as they were.
    void open(Reader read) const;
    /// Writes the table over the current file, then says so.
    void save() const;
    /// Asks for a file (and, when it exists, whether to replace it), makes it
    /// current and writes the table there; it stays current when the write
    /// fails.
    void save_as() const;
};

}  // namespace tessara
