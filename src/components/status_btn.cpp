/*
 * Draws a push button whose icon and colours follow one status flag. The flag changes through
 * set_status or, with auto_icon, through a click; either way the icon and the style sheet are set
 * anew. A separate clicked flag is raised by a click and lowered by reset_clicked_state.
 */
#include "components/status_btn.h"

#include "resource_bundle.h"

#include <QFont>
#include <QFontMetrics>
#include <QIcon>

namespace tessara {

StatusBtn::StatusBtn(QWidget* parent, bool auto_icon) : QPushButton(parent), _auto_icon(auto_icon)
{
    // Comes before show_icon_, which loads its icon from a ":/" resource path.
    init_resources();
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(22);
    setFont(font);
    // The icon's side follows the font's pixel height plus 5, so the font has to be set first.
    const int side = QFontMetrics(this->font()).height() + 5;
    setIconSize(QSize(side, side));
    show_icon_();
    apply_style_();
    // Connected first, so it runs before the presenter's handler.
    connect(this, &QPushButton::clicked, this, &StatusBtn::_on_clicked);
}

QString StatusBtn::style_sheet(bool status)
{
    const char* background = status ? "#eff6fc" : "#f6f8fa";
    const char* hover = status ? "#deecf9" : "#f3f4f6";
    const char* pressed = status ? "#c7e0f4" : "#e9ecef";
    // Repeated in all three rules through %4, so hovering and pressing change only the background.
    const QString box = QStringLiteral("border: 1px solid #d0d7de; border-radius: 6px; padding: 5px 12px;");
    // Style sheets name a class of a namespace with "--" for "::".
    return QStringLiteral("tessara--StatusBtn { background-color: %1; %4 }\n"
                          "tessara--StatusBtn:hover { background-color: %2; %4 }\n"
                          "tessara--StatusBtn:pressed { background-color: %3; %4 }")
        .arg(QLatin1String(background), QLatin1String(hover), QLatin1String(pressed), box);
}

void StatusBtn::set_status(bool status)
{
    // Leaves the clicked flag as it is.
    _status = status;
    show_icon_();
    apply_style_();
}

void StatusBtn::reset_clicked_state()
{
    _clicked = false;
    apply_style_();
}

void StatusBtn::_on_clicked()
{
    _clicked = true;
    // Without auto_icon a click leaves the status alone, and the owner sets it through set_status.
    if (_auto_icon) {
        _status = !_status;
        show_icon_();
    }
    apply_style_();
}

void StatusBtn::apply_style_()
{
    setStyleSheet(style_sheet(_status));
}

void StatusBtn::show_icon_()
{
    setIcon(QIcon(_status ? ok_icon : no_icon));
}

}  // namespace tessara
