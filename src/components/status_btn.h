#pragma once
// A push button of the ENC tool that shows whether the headset confirmed its
// last command: a check mark on light blue (confirmed) or a circle on grey.

#include <QPushButton>
#include <QString>

namespace tessara {

class StatusBtn : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool status READ status WRITE set_status)
    Q_PROPERTY(bool clicked_state READ clicked_state)
public:
    static inline const QString ok_icon = QStringLiteral(":/icons/images/Check Mark.png");
    static inline const QString no_icon = QStringLiteral(":/icons/images/Round.png");

    /// With `auto_icon`, each click flips the status.
    explicit StatusBtn(QWidget* parent = nullptr, bool auto_icon = false);

    bool status() const { return _status; }
    /// Shows the check mark (true) or the circle (false) and the matching look.
    void set_status(bool status);
    bool clicked_state() const { return _clicked; }
    void reset_clicked_state();

    /// The style sheet of a status.
    static QString style_sheet(bool status);

private:
    void _on_clicked();
    void apply_style_();
    void show_icon_();

    bool _auto_icon;
    bool _status = false;
    bool _clicked = false;
};

}  // namespace tessara
