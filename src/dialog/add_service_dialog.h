#pragma once
// The UUID of a service to add to the dongle's own GATT server, typed or
// drawn at random.

#include "cores/vo/add_service_vo.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace ui_add_service_dialog {
class Ui_Dialog;
}

namespace tessara {

class AddServiceDialog : public QDialog {
    Q_OBJECT
public:
    AddServiceDialog();
    ~AddServiceDialog() override;

    QLineEdit* get_service_uuid_le() const;
    QPushButton* get_random_btn() const;
    QPushButton* get_apply_btn() const;
    QPushButton* get_cancel_btn() const;

signals:
    void confirm_signal(const tessara::AddServiceVo& vo);

private:
    void _connect_signal();
    void _confirm_clicked();
    /// "0x" and the four digits of a random UUID's second group.
    void _generate_random_uuid();

    std::unique_ptr<ui_add_service_dialog::Ui_Dialog> ui_;
};

}  // namespace tessara
