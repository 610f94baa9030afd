/*
 * Collects a value and a write type in an application-modal form and hands them out as one
 * WriteGATTVO through confirm_signal. The getters give the numbered form widgets readable names,
 * so setupUi has to run before the first getter call, including those in _connect_signal.
 */
#include "dialog/write_gatt_dialog.h"

#include "dialog/ble_dialog_frame.h"
#include "ui_write_gatt_dialog.h"
#include "utils/hex2text_utils.h"
#include "utils/py_text.h"
#include "widgets/message_widget.h"

namespace tessara {

WriteGATTDialog::WriteGATTDialog() : ui_(std::make_unique<ui_write_gatt_dialog::Ui_Dialog>())
{
    ui_->setupUi(this);
    apply_ble_dialog_frame(*this, QStringLiteral("Write Characteristic"));
    setFixedSize(680, 350);
    setWindowModality(Qt::ApplicationModal);
    _connect_signal();
}

WriteGATTDialog::~WriteGATTDialog() = default;

QRadioButton* WriteGATTDialog::get_request_radio_btn() const
{
    return ui_->radioButton;
}
QRadioButton* WriteGATTDialog::get_command_radio_btn() const
{
    return ui_->radioButton_2;
}
QLineEdit* WriteGATTDialog::get_send_data_le() const
{
    return ui_->lineEdit;
}
QCheckBox* WriteGATTDialog::get_hex_check_box() const
{
    return ui_->checkBox;
}
QPushButton* WriteGATTDialog::get_apply_btn() const
{
    return ui_->pushButton_2;
}
QPushButton* WriteGATTDialog::get_cancel_btn() const
{
    return ui_->pushButton_3;
}

void WriteGATTDialog::_connect_signal()
{
    connect(get_apply_btn(), &QPushButton::clicked, this, &WriteGATTDialog::_confirm_clicked);
    connect(get_cancel_btn(), &QPushButton::clicked, this, &QDialog::close);
    connect(get_hex_check_box(), &QCheckBox::toggled, this, &WriteGATTDialog::_on_hex_check_box_toggled);
}

void WriteGATTDialog::_confirm_clicked()
{
    // Anything but a checked request button gives 2; the command button itself is not read.
    const int write_type = get_request_radio_btn()->isChecked() ? 1 : 2;
    const QString data = py::strip(get_send_data_le()->text());
    const bool is_hex = get_hex_check_box()->isChecked();
    // Stripped data decides, so a field holding just spaces also asks. Answering no leaves the
    // dialog open with its input.
    if (data.isEmpty() && !MessageWidget::instance().show_ask_yes_no_message(
                              QStringLiteral("You haven't entered anything. Do you want to continue?"))) {
        return;
    }
    emit confirm_signal(WriteGATTVO(write_type, data, is_hex));
    // Hiding keeps the widgets and their contents. It comes after the emit, so directly connected
    // slots run while the dialog is still visible.
    hide();
}

void WriteGATTDialog::_on_hex_check_box_toggled(bool checked)
{
    const QString text = py::strip(get_send_data_le()->text());
    if (checked) {
        // The field ends up with the conversion of the stripped text, so blanks around it are not
        // turned into hex digits.
        get_send_data_le()->setText(Hex2TextUtils::text2hex(text));
        return;
    }
    try {
        get_send_data_le()->setText(Hex2TextUtils::hex2text(text));
    } catch (const std::exception&) {
        // Not hex digits of UTF-8 text: the field keeps what it holds.
    }
}

}  // namespace tessara
