#pragma once
// The tool button beside a console's input line that chooses how typed text
// is sent: a click opens a popup above it with one entry per display mode.

#include "cores/enums.h"

#include <QList>
#include <QToolButton>

#include <memory>

class QMenu;

namespace tessara {

class MenuLabel;

class DisplayModeButton : public QToolButton {
    Q_OBJECT
public:
    /// Normal is current.  The form gives the button its icon, size and popup
    /// mode; it sets no text or icon of its own.
    explicit DisplayModeButton(QWidget* parent = nullptr);
    ~DisplayModeButton() override;

    DisplayModeEnum get_current_mode() const { return current_mode_; }
    /// Does what picking that entry does: selects it, hides the popup and
    /// emits mode_selected.  Throws InvalidValueError "mode must be
    /// DisplayModeEnum type" for a value outside the enum and changes nothing.
    void set_current_mode(DisplayModeEnum mode);

    /// The popup; made by the button without a parent and destroyed with it.
    QMenu* menu_popup() const { return menu_.get(); }
    /// The entries in enum order: Normal, Codes, Hex.
    const QList<MenuLabel*>& entries() const { return entries_; }

signals:
    /// After every pick, also when the picked mode was already current.
    void mode_selected(tessara::DisplayModeEnum mode);

private:
    void _add_centered_action(DisplayModeEnum mode);
    void _show_menu();
    void _on_action_triggered(DisplayModeEnum mode);

    std::unique_ptr<QMenu> menu_;
    QList<MenuLabel*> entries_;
    DisplayModeEnum current_mode_ = DisplayModeEnum::Normal;
};

}  // namespace tessara
