/*
 * Keeps the form behind a forward-declared type, so a file that includes this header does not pull
 * in ui_enc.h or the widget headers. A caller that uses a returned widget includes that widget's
 * header itself. The constructor builds the whole window, after which the getters can be called in
 * any order until the window is destroyed.
 */
#pragma once
// The "ENC Toolkit" window: the form ui_enc::Ui_MainWindow built into a main
// window, one page per headset chip vendor, and a getter per widget the
// presenter drives.  The view wires nothing of its own.

#include <QMainWindow>

#include <memory>

class QComboBox;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTextEdit;

namespace ui_enc {
class Ui_MainWindow;
}

namespace tessara {

class StatusBtn;

class ENCView : public QMainWindow {
    Q_OBJECT
public:
    explicit ENCView(QWidget* parent = nullptr);
    // Must stay out of line: unique_ptr can only delete ui_ where Ui_MainWindow is a complete
    // type, and here it is just declared.
    ~ENCView() override;

    StatusBtn* get_airoha_enc_on_btn() const;
    StatusBtn* get_airoha_enc_off_btn() const;
    StatusBtn* get_airoha_main_mic_on_btn() const;
    StatusBtn* get_airoha_ff_mic_on_btn() const;
    StatusBtn* get_airoha_fb_mic_on_btn() const;
    StatusBtn* get_audiowise_main_mic_on_btn() const;
    StatusBtn* get_audiowise_assistant_mic_on_btn() const;
    StatusBtn* get_audiowise_all_mic_on_btn() const;
    StatusBtn* get_bluetrum_main_mic_on_btn() const;
    StatusBtn* get_bluetrum_assistant_mic_on_btn() const;
    StatusBtn* get_bluetrum_all_mic_on_btn() const;
    StatusBtn* get_jieli_main_mic_on_btn() const;
    StatusBtn* get_jieli_assistant_mic_on_btn() const;
    StatusBtn* get_jieli_enc_on_btn() const;
    StatusBtn* get_wuqimicro_enc_on_btn() const;
    StatusBtn* get_wuqimicro_enc_off_btn() const;
    StatusBtn* get_wuqimicro_main_mic_on_btn() const;
    StatusBtn* get_wuqimicro_ff_mic_on_btn() const;
    StatusBtn* get_wuqimicro_fb_mic_on_btn() const;
    StatusBtn* realtek_enc_on_btn() const;
    StatusBtn* realtek_enc_off_btn() const;
    QPushButton* realtek_confirm_mic_btn() const;
    StatusBtn* get_bes_handshark_btn() const;
    StatusBtn* get_bes_mic_confirm_btn() const;
    QComboBox* realtek_mic_sel_combobox() const;
    QComboBox* realtek_mic_type_combobox() const;
    QComboBox* get_bes_mic_select_combobox() const;
    QListWidget* get_stack_chang_listwidget() const;
    QStackedWidget* get_stack_widget() const;
    QTextEdit* get_output_textedit() const;

private:
    // Owns the struct of widget pointers, not the widgets: those belong to the window as Qt
    // children. The constructor fills it once.
    std::unique_ptr<ui_enc::Ui_MainWindow> ui_;
};

}  // namespace tessara
