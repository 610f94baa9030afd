/*
 * Edits one quick command and hands it back as a record. The constructor fills the inputs from the
 * initial record and lays them out in a grid; get_values() reads them back, and
 * validate_and_accept() uses that same reading to decide whether the dialog may close. The caller
 * runs the dialog and, once it is accepted, calls get_values() itself.
 */
#include "dialog/command_input_dialog.h"

#include "cores/paths.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "utils/py_text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tessara {
namespace {

// The fixed width lines up the fields of all rows at the same left edge.
QLabel* grid_label(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(100);
    return label;
}

QLineEdit* grid_edit(const QString& text, const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setMinimumWidth(200);
    edit->setFixedHeight(30);
    return edit;
}

QPushButton* dialog_button(const QString& text, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(80, 30);
    return button;
}

}  // namespace

// The inputs are created in the initializer list with this dialog as parent, so Qt deletes them
// with it and the raw pointers need no cleanup.
CommandInputDialog::CommandInputDialog(const QString& title, QWidget* parent, const QuickCommandRecord& initial)
    : QDialog(parent), cmd_edit_(grid_edit(initial.cmd, QStringLiteral("cmd_lineedit"), this)),
      btn_edit_(grid_edit(initial.btn, QStringLiteral("btn_lineedit"), this)),
      hex_box_(new QCheckBox(QStringLiteral("Hex Default"), this))
{
    setWindowTitle(title);
    // exec() is modal anyway; this makes a dialog opened with show() modal as well.
    setModal(true);
    setMinimumWidth(400);
    setFixedHeight(200);
    setWindowIcon(QIcon(paths::LOGO_FILE()));

    hex_box_->setObjectName(QStringLiteral("hex_checkbox"));
    hex_box_->setChecked(initial.hex);
    hex_box_->setFixedHeight(30);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(15);
    // Extra width goes to the input column, while the labels keep their 100 pixels.
    grid->setColumnStretch(1, 1);
    grid->addWidget(grid_label(QStringLiteral("CMD List:"), this), 0, 0);
    grid->addWidget(cmd_edit_, 0, 1);
    grid->addWidget(grid_label(QStringLiteral("Send Button:"), this), 1, 0);
    grid->addWidget(btn_edit_, 1, 1);
    grid->addWidget(grid_label(QStringLiteral("Hex:"), this), 2, 0);
    grid->addWidget(hex_box_, 2, 1, Qt::AlignLeft);

    auto* buttons = new QHBoxLayout;
    auto* ok = dialog_button(QStringLiteral("OK"), QStringLiteral("ok_btn"), this);
    auto* cancel = dialog_button(QStringLiteral("Cancel"), QStringLiteral("cancel_btn"), this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    // The button row spans both columns; the stretches on either side keep it centred.
    grid->addLayout(buttons, 3, 0, 1, 2);

    // Enter in a line edit presses the default button, so it goes through the same check as a
    // click on OK.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CommandInputDialog::validate_and_accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QuickCommandRecord CommandInputDialog::get_values() const
{
    // The last field is the editable flag, which is set whatever the initial record held.
    return {py::strip(cmd_edit_->text()), py::strip(btn_edit_->text()), hex_box_->isChecked(), true};
}

void CommandInputDialog::validate_and_accept()
{
    const QuickCommandRecord values = get_values();
    // The texts are already trimmed, so a command of "  " is refused like an empty one, and one
    // empty field is enough to refuse.
    if (values.cmd.isEmpty() || values.btn.isEmpty()) {
        emit MessageWidgetSignalBus::instance().show_error_message(
            QStringLiteral("[CMD List] or [Send Button] column's value can't be empty!"), QStringLiteral("error"), true,
            2.0, false);
        return;
    }
    accept();
}

}  // namespace tessara
