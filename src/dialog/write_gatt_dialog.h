#pragma once
// A write to the chosen characteristic of the connected device: the value,
// as text or hex digits, and the write type (request or command).

#include "cores/vo/write_gatt_vo.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace ui_write_gatt_dialog {
class Ui_Dialog;
}

namespace tessara {

class WriteGATTDialog : public QDialog {
    Q_OBJECT
public:
    WriteGATTDialog();
    ~WriteGATTDialog() override;

    QRadioButton* get_request_radio_btn() const;
    QRadioButton* get_command_radio_btn() const;
    QLineEdit* get_send_data_le() const;
    QCheckBox* get_hex_check_box() const;
    QPushButton* get_apply_btn() const;
    QPushButton* get_cancel_btn() const;

signals:
    void confirm_signal(const tessara::WriteGATTVO& vo);

private:
    void _connect_signal();
    void _confirm_clicked();
    /// Converts the data between text and hex digits; a text that does not
    /// convert stays as it is.
    void _on_hex_check_box_toggled(bool checked);

    std::unique_ptr<ui_write_gatt_dialog::Ui_Dialog> ui_;
};

}  // namespace tessara
