/*
 * Hands the base style a copy of the dock's option with the mnemonic marks taken out of its title;
 * other elements pass through untouched.
 */
#include "components/dock_title_style.h"

#include <QStyleOptionDockWidget>

namespace tessara {

DockTitleStyle::DockTitleStyle() = default;

QString DockTitleStyle::shown_title(const QString& title)
{
    QString shown;
    shown.reserve(title.size());
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title[i] == QLatin1Char('&')) {
            // A pair is consumed together, so "&&&" gives one "&", and a lone "&" at the end gives
            // nothing.
            if (i + 1 < title.size() && title[i + 1] == QLatin1Char('&')) {
                shown += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        shown += title[i];
    }
    return shown;
}

void DockTitleStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    if (element == CE_DockWidgetTitle) {
        if (const auto* dock = qstyleoption_cast<const QStyleOptionDockWidget*>(option)) {
            // The option is const and the caller's, so only this copy gets the new title.
            QStyleOptionDockWidget shown(*dock);
            shown.title = shown_title(dock->title);
            QProxyStyle::drawControl(element, &shown, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

}  // namespace tessara
