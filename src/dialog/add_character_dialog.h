#pragma once
// A characteristic to add to the chosen service of the dongle's own GATT
// server: UUID, read and write permission, properties and two encryption
// settings, passed on as entered.

#include "cores/vo/add_character_vo.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <memory>

namespace ui_add_character_dialog {
class Ui_Dialog;
}

namespace tessara {

class AddCharacterListWidget;

class AddCharacterDialog : public QDialog {
    Q_OBJECT
public:
    AddCharacterDialog();
    ~AddCharacterDialog() override;

    QPushButton* get_apply_btn() const;
    QPushButton* get_cancel_btn() const;
    QLineEdit* get_uuid_le() const;
    QSpinBox* get_read_permission_sb() const;
    QSpinBox* get_write_permission_sb() const;
    AddCharacterListWidget* get_prop_listwidget() const;
    QLineEdit* get_encrypt_1_le() const;
    QLineEdit* get_encrypt_2_le() const;

signals:
    void confirm_signal(const tessara::AddCharacterVo& vo);

private:
    void _connect_signal();
    void _confirm_clicked();

    std::unique_ptr<ui_add_character_dialog::Ui_Dialog> ui_;
};

}  // namespace tessara
