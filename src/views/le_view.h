#pragma once
// The "LE Settings" window: the form ui_le::Ui_Form built into a top-level
// widget, the three mode radio buttons in one exclusive group, and one
// getter per widget the presenter drives.

#include <QWidget>

#include <memory>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace ui_le {
class Ui_Form;
}

namespace tessara {

class LEView : public QWidget {
    Q_OBJECT
public:
    explicit LEView(QWidget* parent = nullptr);
    ~LEView() override;

    QRadioButton* get_normal_mode_radio_btn() const;
    QRadioButton* get_game_mode_radio_btn() const;
    QRadioButton* get_broadcast_mode_radio_btn() const;
    QLineEdit* get_broadcast_id_lineedit() const;
    QLineEdit* get_broadcast_password_lineedit() const;
    QSpinBox* get_unicast_volume_spinbox() const;
    QLineEdit* get_broadcast_name_lineedit() const;
    QLineEdit* get_broadcast_sid_lineedit() const;
    QPushButton* get_sync_btn() const;
    QPushButton* get_apply_btn() const;
    QPushButton* get_cancel_btn() const;

private:
    std::unique_ptr<ui_le::Ui_Form> ui_;
    QButtonGroup* _mode_group = nullptr;
};

}  // namespace tessara
