/*
 * Collects the advertising parameters in a modal form and hands them on as one `InitADVVO`. Apply
 * runs `_confirm_clicked()`, which reads the fields, reports the first empty text and otherwise
 * emits the value object and hides the dialog. Cancel closes it without emitting anything.
 */
#include "dialog/init_adv_dialog.h"

#include "dialog/ble_dialog_frame.h"
#include "ui_advertising_init_dialog.h"
#include "utils/py_text.h"
#include "widgets/message_widget.h"

namespace tessara {

InitAdvDialog::InitAdvDialog() : ui_(std::make_unique<ui_advertising_init_dialog::Ui_Dialog>())
{
    ui_->setupUi(this);
    apply_ble_dialog_frame(*this, QStringLiteral("Initialize Advertising Parameters"));
    // The width is fixed at 680, while the height may vary between 350 and 358.
    setMinimumSize(680, 350);
    setMaximumSize(680, 358);
    setWindowModality(Qt::ApplicationModal);
    _connect_signal();
}

// Must stay in this file, where the type held by `ui_` is complete and can be deleted.
InitAdvDialog::~InitAdvDialog() = default;

QLineEdit* InitAdvDialog::get_data_type_le() const
{
    return ui_->lineEdit;
}
QSpinBox* InitAdvDialog::get_delay_time_spinbox() const
{
    return ui_->spinBox;
}
QSpinBox* InitAdvDialog::get_duration_time_spinbox() const
{
    return ui_->spinBox_2;
}
QLineEdit* InitAdvDialog::get_data_le() const
{
    return ui_->lineEdit_2;
}
QPushButton* InitAdvDialog::get_apply_btn() const
{
    return ui_->pushButton_2;
}
QPushButton* InitAdvDialog::get_cancel_btn() const
{
    return ui_->pushButton_3;
}

void InitAdvDialog::_connect_signal()
{
    connect(get_apply_btn(), &QPushButton::clicked, this, &InitAdvDialog::_confirm_clicked);
    connect(get_cancel_btn(), &QPushButton::clicked, this, &QDialog::close);
}

void InitAdvDialog::_confirm_clicked()
{
    // The stripped texts are both checked and sent, so the receiver gets exactly what passed the
    // checks.
    const QString data_type = py::strip(get_data_type_le()->text());
    const int delay_time = get_delay_time_spinbox()->value();
    const int duration_time = get_duration_time_spinbox()->value();
    const QString data = py::strip(get_data_le()->text());
    // Each failed check returns before the signal, leaving the dialog open with its entries. If
    // both texts are empty, only the data type is reported.
    if (data_type.isEmpty()) {
        MessageWidget::instance().show_error_message(QStringLiteral("Data Type cannot be empty!"));
        return;
    }
    if (data.isEmpty()) {
        MessageWidget::instance().show_error_message(QStringLiteral("Data cannot be empty!"));
        return;
    }
    emit confirm_signal(InitADVVO(data_type, delay_time, duration_time, data));
    hide();
}

}  // namespace tessara
