#pragma once
// The send button of a quick-command row (and, restyled, the codec table's
// "Edit" button).  It never stays drawn pressed: the pressed look goes after
// every release, on focus loss and when the pointer leaves it.  A press that
// began on it is still a click when released on it, or where it was pressed
// after the view scrolled the button from under a pointer that did not move.

#include <QPoint>
#include <QPushButton>

namespace tessara {

class TableButton : public QPushButton {
    Q_OBJECT
public:
    explicit TableButton(const QString& text, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool pressed_here_ = false;
    QPoint press_global_;
};

}  // namespace tessara
