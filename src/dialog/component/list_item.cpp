/*
 * Builds the three labels of a card and positions them by hand. All of them come from one helper,
 * which fixes text format, alignment and style, and they are children of the card, so Qt deletes
 * them with it. Their geometry is set only in the resize handler.
 */
#include "dialog/component/list_item.h"

#include <QResizeEvent>

namespace tessara {
namespace {

QLabel* make_label(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // A UUID or a value read from a device is never taken as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // One line per label, because the label heights set in `resizeEvent()` are fixed and leave no
    // room for wrapped text.
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(style);
    return label;
}

}  // namespace

// The `QWidget` base is built before the labels, so `this` can already serve as their parent.
ListItem::ListItem(const QString& title, const QString& subtitle, const QString& desc, QWidget* parent)
    : QWidget(parent), title_label(make_label(title,
                                              QStringLiteral("font-weight: %1; font-size: %2; color: %3;")
                                                  .arg(QLatin1String(TITLE_FONT_WEIGHT), QLatin1String(TITLE_FONT_SIZE),
                                                       QLatin1String(TITLE_COLOR)),
                                              this)),
      subtitle_label(make_label(subtitle,
                                QStringLiteral("font-size: %1; color: %2;")
                                    .arg(QLatin1String(SUBTITLE_FONT_SIZE), QLatin1String(SUBTITLE_COLOR)),
                                this)),
      desc_label(make_label(
          desc,
          QStringLiteral("font-size: %1; color: %2;").arg(QLatin1String(DESC_FONT_SIZE), QLatin1String(DESC_COLOR)),
          this))
{}

QSize ListItem::sizeHint() const
{
    return {400, 90};
}

void ListItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Multiplying before dividing matters, since 15 / 100 alone is 0 in integers. At 400 x 90 the
    // rows start at 13, 40 and 67 and are 384 wide. Heights do not scale: at height 60 the title
    // would span 9 to 31 while the subtitle starts at 27.
    const int w = width();
    const int h = height();
    // y at 15 %, 45 % and 75 % of the height, rounded down.
    title_label->setGeometry(8, h * 15 / 100, w - 16, 22);
    subtitle_label->setGeometry(8, h * 45 / 100, w - 16, 18);
    desc_label->setGeometry(8, h * 75 / 100, w - 16, 14);
}

}  // namespace tessara
