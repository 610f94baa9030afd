#pragma once
// The connection-settings window: a modal dialog built from the form
// ui_connect_setting::Ui_Form, handing each widget out through one getter.
// It holds no dongle logic; the presenter fills and drives it.

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace ui_connect_setting {
class Ui_Form;
}

namespace tessara {

class A2DPCodecTable;

class ConnectSettingView : public QDialog {
    Q_OBJECT

public:
    explicit ConnectSettingView(QWidget* parent = nullptr);
    ~ConnectSettingView() override;

    QPushButton* get_general_set_refresh_btn() const;
    QSpinBox* get_vol_spinbox() const;
    QComboBox* get_avrcp_version_cb() const;
    QLineEdit* get_device_class_lineedit() const;
    QToolButton* get_select_device_class_dialog_btn() const;
    QComboBox* get_input_mode_cb() const;
    QCheckBox* get_a2dp_profile_status_cb() const;
    QCheckBox* get_hfp_profile_status_cb() const;
    QCheckBox* get_avrcp_profile_status_cb() const;
    QSpinBox* get_avrcp_connection_delay_spin() const;
    QComboBox* get_output_mode_cb() const;
    QToolButton* get_table_item_up_btn() const;
    QToolButton* get_table_item_down_btn() const;
    A2DPCodecTable* get_a2dp_table_widget() const;
    QPushButton* get_a2dp_table_sync_btn() const;
    QPlainTextEdit* get_log_textedit() const;
    QPushButton* get_apply_btn() const;
    QPushButton* get_cancel_btn() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<ui_connect_setting::Ui_Form> ui_;
};

}  // namespace tessara
