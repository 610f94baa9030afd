#pragma once
// The settings window: the form ui_settings::Ui_Form built into a plain
// top-level window with the program icon.

#include <QWidget>

#include <memory>

class QCheckBox;

namespace ui_settings {
class Ui_Form;
}

namespace tessara {

class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(QWidget* parent = nullptr);
    ~SettingsView() override;

    /// "Top Level Window".
    QCheckBox* get_top_window_cb() const;

private:
    std::unique_ptr<ui_settings::Ui_Form> ui_;
};

}  // namespace tessara
