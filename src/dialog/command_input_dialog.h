#pragma once
// The dialog for a new or an edited quick command: command, button text and
// the hex flag.  OK refuses empty texts (after trimming) with an error box
// requested on MessageWidgetSignalBus and keeps the dialog open.

#include "models/quick_command_file.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace tessara {

class CommandInputDialog : public QDialog {
    Q_OBJECT
public:
    explicit CommandInputDialog(const QString& title = QStringLiteral("Create New Command"), QWidget* parent = nullptr,
                                const QuickCommandRecord& initial = {});

    /// The accepted input: texts trimmed, editable always true.
    QuickCommandRecord get_values() const;
    /// The OK handler.
    void validate_and_accept();

    QLineEdit* cmd_lineedit() const { return cmd_edit_; }
    QLineEdit* btn_lineedit() const { return btn_edit_; }
    QCheckBox* hex_checkbox() const { return hex_box_; }

private:
    QLineEdit* cmd_edit_;
    QLineEdit* btn_edit_;
    QCheckBox* hex_box_;
};

}  // namespace tessara
