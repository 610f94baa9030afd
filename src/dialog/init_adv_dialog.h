#pragma once
// The advertising parameters (data type, delay, duration, data) set before
// advertising can start.  Apply checks them and emits `confirm_signal`.

#include "cores/vo/init_adv_vo.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

namespace ui_advertising_init_dialog {
class Ui_Dialog;
}

namespace tessara {

class InitAdvDialog : public QDialog {
    Q_OBJECT
public:
    InitAdvDialog();
    ~InitAdvDialog() override;

    QLineEdit* get_data_type_le() const;
    QSpinBox* get_delay_time_spinbox() const;
    QSpinBox* get_duration_time_spinbox() const;
    QLineEdit* get_data_le() const;
    QPushButton* get_apply_btn() const;
    QPushButton* get_cancel_btn() const;

signals:
    void confirm_signal(const tessara::InitADVVO& vo);

private:
    void _connect_signal();
    void _confirm_clicked();

    std::unique_ptr<ui_advertising_init_dialog::Ui_Dialog> ui_;
};

}  // namespace tessara
