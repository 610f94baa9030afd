#include "components/table_button.h"

#include <QPointer>

namespace tessara {

_TableButton::_TableButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setStyleSheet(QStringLiteral("QPushButton { background-color: white; border: 1px solid #d1d1d1;"
                                 " border-radius: 3px; padding: 5px; }"
                                 "QPushButton:hover { background-color: #eff6fc; border: 1px solid #0078d4; }"
                                 "QPushButton:pressed { background-color: #c7e0f4; }"));
}

void _TableButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A click may run a modal dialog whose flow rebuilds the table and so
    // removes this button.
    const QPointer<_TableButton> alive(this);
    QPushButton::mouseReleaseEvent(event);
    if (alive) {
        setDown(false);
    }
}

void _TableButton::focusOutEvent(QFocusEvent* event)
{
    QPushButton::focusOutEvent(event);
    setDown(false);
}

void _TableButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    setDown(false);
}

}  // namespace tessara
