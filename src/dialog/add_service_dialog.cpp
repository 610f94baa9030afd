/*
 * Asks for a service UUID and emits it, trimmed, through confirm_signal. The random button only
 * fills the line edit, so a drawn value can still be edited and takes the same path through Apply
 * as a typed one. An empty text is refused with an error message and leaves the dialog open.
 */
#include "dialog/add_service_dialog.h"

#include "dialog/ble_dialog_frame.h"
#include "ui_add_service_dialog.h"
#include "utils/py_text.h"
#include "widgets/message_widget.h"

#include <QUuid>

namespace tessara {

AddServiceDialog::AddServiceDialog() : ui_(std::make_unique<ui_add_service_dialog::Ui_Dialog>())
{
    // Creates the widgets that the getters return, so it must run before _connect_signal().
    ui_->setupUi(this);
    apply_ble_dialog_frame(*this, QStringLiteral("Add Service"));
    setFixedSize(680, 350);
    _connect_signal();
}

AddServiceDialog::~AddServiceDialog() = default;

QLineEdit* AddServiceDialog::get_service_uuid_le() const
{
    return ui_->lineEdit;
}
QPushButton* AddServiceDialog::get_random_btn() const
{
    return ui_->pushButton;
}
QPushButton* AddServiceDialog::get_apply_btn() const
{
    return ui_->pushButton_2;
}
QPushButton* AddServiceDialog::get_cancel_btn() const
{
    return ui_->pushButton_3;
}

void AddServiceDialog::_connect_signal()
{
    connect(get_apply_btn(), &QPushButton::clicked, this, &AddServiceDialog::_confirm_clicked);
    connect(get_cancel_btn(), &QPushButton::clicked, this, &QDialog::close);
    connect(get_random_btn(), &QPushButton::clicked, this, &AddServiceDialog::_generate_random_uuid);
}

void AddServiceDialog::_generate_random_uuid()
{
    // Version 4, canonical form: five groups of lower-case hex digits.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Section 1 is the second group, counted from zero: "9f1c2b7e-4a3d-4c10-8b52-0123456789ab"
    // gives "0x4a3d". Any text already in the field is replaced.
    get_service_uuid_le()->setText(QStringLiteral("0x") + uuid.section(QLatin1Char('-'), 1, 1));
}

void AddServiceDialog::_confirm_clicked()
{
    const QString uuid = py::strip(get_service_uuid_le()->text());
    // Checked after trimming, so a text of blanks alone counts as empty; otherwise the format is
    // not examined here.
    if (uuid.isEmpty()) {
        MessageWidget::instance().show_error_message(QStringLiteral("Service UUID cannot be empty"));
        return;
    }
    emit confirm_signal(AddServiceVo(uuid));
    hide();
}

}  // namespace tessara
