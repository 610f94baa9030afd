#include "widgets/table_button.h"

#include <QPointer>

namespace tessara {

TableButton::TableButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setStyleSheet(QStringLiteral("QPushButton { background-color: #eff6fc; border: 1px solid #d1d1d1; "
                                 "border-radius: 3px; padding: 5px; }"
                                 "QPushButton:hover { border: 1px solid #0078d4; }"
                                 "QPushButton:pressed { background-color: #c7e0f4; }"));
}

void TableButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A click may run a modal dialog whose flow rebuilds the table and so
    // removes this button.
    const QPointer<TableButton> alive(this);
    QPushButton::mouseReleaseEvent(event);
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
