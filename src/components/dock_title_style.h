#pragma once
// Draws a dock's title the way a menu shows the same text: "&&" as one "&",
// a single "&" as nothing.  Fusion draws dock titles without mnemonic
// processing, so "2.A2DP&&HFP Control" would show both ampersands; the title
// text itself stays as given (the dock's menu entry reads it too).

#include <QProxyStyle>

namespace tessara {

class DockTitleStyle : public QProxyStyle {
    Q_OBJECT
public:
    /// Over the application's style.
    DockTitleStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

    /// The text as shown: mnemonic ampersands removed, "&&" as "&".
    static QString shown_title(const QString& title);
};

}  // namespace tessara
