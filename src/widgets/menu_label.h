#pragma once
// One entry of the display-mode popup: the mode's value text, centred, styled
// by whether it is the current mode.

#include "cores/enums.h"

#include <QLabel>

namespace tessara {

class MenuLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool is_selected READ is_selected WRITE set_is_selected)
public:
    explicit MenuLabel(DisplayModeEnum mode, QWidget* parent = nullptr);

    DisplayModeEnum mode() const { return mode_; }
    bool is_selected() const { return is_selected_; }
    /// Every write restyles the entry.
    void set_is_selected(bool selected);

signals:
    /// On a left press (not the release), with the entry's mode.
    void clicked(tessara::DisplayModeEnum mode);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    DisplayModeEnum mode_;
    bool is_selected_ = false;
};

}  // namespace tessara
