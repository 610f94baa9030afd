/*
 * Gives the inherited button a white face that turns light blue on hover and darker when pressed;
 * the QPushButton selectors match subclasses, so they apply here too.
 */
#include "components/table_button.h"

namespace tessara {

_TableButton::_TableButton(const QString& text, QWidget* parent) : TableButton(text, parent)
{
    setStyleSheet(QStringLiteral("QPushButton { background-color: white; border: 1px solid #d1d1d1;"
                                 " border-radius: 3px; padding: 5px; }"
                                 "QPushButton:hover { background-color: #eff6fc; border: 1px solid #0078d4; }"
                                 "QPushButton:pressed { background-color: #c7e0f4; }"));
}

}  // namespace tessara
