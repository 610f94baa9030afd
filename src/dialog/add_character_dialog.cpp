/*
 * Collects the fields of a characteristic and hands them on as one value object. The constructor
 * lets setupUi() create the widgets and then connects the buttons; the getters put readable names
 * on the generated widgets, and the handlers reach them that way. Apply trims the texts, insists
 * on a UUID, emits confirm_signal and hides the dialog, while Cancel closes it without that
 * signal. Neither button clears the inputs.
 */
#include "dialog/add_character_dialog.h"

#include "dialog/ble_dialog_frame.h"
#include "dialog/component/add_character_list_widget.h"
#include "ui_add_character_dialog.h"
#include "utils/py_text.h"
#include "widgets/message_widget.h"

namespace tessara {

AddCharacterDialog::AddCharacterDialog() : ui_(std::make_unique<ui_add_character_dialog::Ui_Dialog>())
{
    // Has to come first: the getters used by _connect_signal() return pointers that setupUi()
    // fills in.
    ui_->setupUi(this);
    apply_ble_dialog_frame(*this, QStringLiteral("Add Characteristic"));
    setFixedWidth(680);
    // The width is fixed above; the height only starts at 486 and can still change.
    resize(680, 486);
    _connect_signal();
}

// Defined here because the header only forward-declares Ui_Dialog, and unique_ptr needs the
// complete type to delete it.
AddCharacterDialog::~AddCharacterDialog() = default;

QPushButton* AddCharacterDialog::get_apply_btn() const
{
    return ui_->pushButton_4;
}
QPushButton* AddCharacterDialog::get_cancel_btn() const
{
    return ui_->pushButton_5;
}
QLineEdit* AddCharacterDialog::get_uuid_le() const
{
    return ui_->lineEdit;
}
QSpinBox* AddCharacterDialog::get_read_permission_sb() const
{
    return ui_->spinBox;
}
QSpinBox* AddCharacterDialog::get_write_permission_sb() const
{
    return ui_->spinBox_2;
}
AddCharacterListWidget* AddCharacterDialog::get_prop_listwidget() const
{
    return ui_->listWidget;
}
QLineEdit* AddCharacterDialog::get_encrypt_1_le() const
{
    return ui_->lineEdit_3;
}
QLineEdit* AddCharacterDialog::get_encrypt_2_le() const
{
    return ui_->lineEdit_4;
}

void AddCharacterDialog::_connect_signal()
{
    connect(get_apply_btn(), &QPushButton::clicked, this, &AddCharacterDialog::_confirm_clicked);
    connect(get_cancel_btn(), &QPushButton::clicked, this, &QDialog::close);
}

void AddCharacterDialog::_confirm_clicked()
{
    const QString uuid = py::strip(get_uuid_le()->text());
    const QString read_permission = QString::number(get_read_permission_sb()->value());
    const QString write_permission = QString::number(get_write_permission_sb()->value());
    const QString properties = get_prop_listwidget()->get_combined_value();
    const QString encrypt_1 = py::strip(get_encrypt_1_le()->text());
    const QString encrypt_2 = py::strip(get_encrypt_2_le()->text());
    // Only the UUID is required; empty encryption texts are passed on as they are.
    if (uuid.isEmpty()) {
        MessageWidget::instance().show_error_message(QStringLiteral("Characteristic UUID cannot be empty"));
        return;
    }
    emit confirm_signal(AddCharacterVo(uuid, read_permission, write_permission, properties, encrypt_1, encrypt_2));
    // Unlike accept(), hide() does not emit accepted, so confirm_signal is what reports the input.
    hide();
}

}  // namespace tessara
