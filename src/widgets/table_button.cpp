#include "widgets/table_button.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

namespace tessara {

TableButton::TableButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setStyleSheet(QStringLiteral("QPushButton { background-color: #eff6fc; border: 1px solid #d1d1d1; "
                                 "border-radius: 3px; padding: 5px; }"
                                 "QPushButton:hover { border: 1px solid #0078d4; }"
                                 "QPushButton:pressed { background-color: #c7e0f4; }"));
}

void TableButton::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && isDown()) {
        pressed_here_ = true;
        press_global_ = event->globalPosition().toPoint();
    }
}

void TableButton::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    // Dragged off the button by the user: the press is given up.
    if (pressed_here_ && !hitButton(event->position().toPoint()) &&
        (event->globalPosition().toPoint() - press_global_).manhattanLength() > QApplication::startDragDistance()) {
        pressed_here_ = false;
    }
}

void TableButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A click may run a modal dialog whose flow rebuilds the table and so
    // removes this button.
    const QPointer<TableButton> alive(this);
    if (event->button() != Qt::LeftButton || !pressed_here_) {
        QPushButton::mouseReleaseEvent(event);
        if (alive) {
            setDown(false);
        }
        return;
    }
    pressed_here_ = false;
    const bool on_button = hitButton(event->position().toPoint());
    const bool where_pressed =
        (event->globalPosition().toPoint() - press_global_).manhattanLength() <= QApplication::startDragDistance();
    if (!on_button && !where_pressed) {
        QPushButton::mouseReleaseEvent(event);
    } else {
        // The pressed look may have gone with the pointer (the view scrolled
        // the button away); the press still holds.
        setDown(true);
        if (on_button) {
            QPushButton::mouseReleaseEvent(event);
        } else {
            const QPointF centre = QRectF(rect()).center();
            QMouseEvent here(event->type(), centre, mapToGlobal(centre), event->button(), event->buttons(),
                             event->modifiers(), event->pointingDevice());
            QPushButton::mouseReleaseEvent(&here);
        }
    }
    if (alive) {
        setDown(false);
    }
}

void TableButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    setDown(false);
}

void TableButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    setDown(false);
}

}  // namespace tessara
