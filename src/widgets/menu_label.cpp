/*
 * Turns a label into a clickable popup entry: the style sheet shows selection and hover, the
 * cursor changes on entering and leaving, and a left press emits the mode. A press does not select
 * the entry by itself; the receiver of clicked has to call set_is_selected.
 */
#include "widgets/menu_label.h"

#include <QMouseEvent>

namespace tessara {
namespace {

const QString selected_style = QStringLiteral("QLabel { padding: 5px 20px; border-radius: 3px; "
                                              "background-color: #71afe5; color: #000000; }"
                                              "QLabel:hover { background-color: #0078d4; }");
const QString unselected_style = QStringLiteral("QLabel { padding: 5px 20px; border-radius: 3px; "
                                                "background-color: transparent; color: #333333; }"
                                                "QLabel:hover { background-color: #e0e0e0; color: #000000; }");

}  // namespace

MenuLabel::MenuLabel(DisplayModeEnum mode, QWidget* parent) : QLabel(display_mode_value(mode), parent), mode_(mode)
{
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(120);
    // Applies a style sheet from the start; without it the entry would look unstyled until the
    // first selection.
    set_is_selected(false);
}

void MenuLabel::set_is_selected(bool selected)
{
    is_selected_ = selected;
    setStyleSheet(selected ? selected_style : unselected_style);
}

void MenuLabel::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QLabel::enterEvent(event);
}

void MenuLabel::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QLabel::leaveEvent(event);
}

void MenuLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        emit clicked(mode_);
    }
    QLabel::mousePressEvent(event);
}

}  // namespace tessara
