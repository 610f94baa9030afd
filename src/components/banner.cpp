/*
 * Builds the banner's row of labels once, in the constructor: product logo, product name, a
 * stretch, then the maker's logo. Both logos come from one helper that fits an image to the fixed
 * height, and a logo that fails to load shrinks to nothing without disturbing the rest.
 */
#include "components/banner.h"

#include "cores/version.h"
#include "resource_bundle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>

namespace tessara {

Banner::Banner(QWidget* parent) : QWidget(parent)
{
    init_resources();
    setObjectName(QStringLiteral("banner"));
    // A QWidget subclass paints no style sheet background of its own without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Selected by object name, so the labels do not take the background.
    setStyleSheet(QStringLiteral("#banner { background-color: %1; }").arg(BACKGROUND_COLOR));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 8, 0);
    layout->setSpacing(0);

    software_logo = _create_logo_label(SOFTWARE_LOGO, 8);
    layout->addWidget(software_logo);

    software_name = new QLabel(product_name, this);
    software_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    software_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    software_name->setContentsMargins(12, 0, 0, 0);
    QFont font = software_name->font();
    font.setBold(true);
    font.setPointSize(16);
    software_name->setFont(font);
    software_name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    layout->addWidget(software_name);

    // Takes all the spare width, which keeps the second logo at the right edge when the window
    // grows.
    layout->addStretch(1);

    company_logo = _create_logo_label(COMPANY_LOGO);
    layout->addWidget(company_logo);
}

QLabel* Banner::_create_logo_label(const QString& path, int vertical_margin)
{
    auto* label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    label->setContentsMargins(0, vertical_margin, 0, vertical_margin);
    const QPixmap image(path);
    if (image.isNull()) {
        label->setFixedSize(0, 0);
        return label;
    }
    // With a margin of 8 the image becomes 48 - 16 = 32 pixels high, while the label keeps the
    // full 48. The width follows the image's proportions.
    const QPixmap scaled = image.scaledToHeight(HEIGHT - 2 * vertical_margin, Qt::SmoothTransformation);
    label->setPixmap(scaled);
    label->setFixedSize(scaled.width(), HEIGHT);
    return label;
}

}  // namespace tessara
