/*
 * Implements the common part of the GATT lists: turning a properties value into names, tying a
 * card to a list row, and keeping the "Empty" label in step with the row count. append_item() adds
 * the item, hands its card to the row and refreshes the label; clear() undoes this. A selection
 * change is passed to emit_selected(), where the derived list raises its own signal.
 */
#include "dialog/component/broadcast_list_widget.h"

#include "cores/enums.h"
#include "utils/py_text.h"

#include <QResizeEvent>
#include <QStringList>

namespace tessara {

QString characteristic_props_text(const QString& props)
{
    QString digits = py::strip(props);
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
    }
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    // 63 is 0x3F, the six lowest bits. "0x1A" is 26 = 2 + 8 + 16 and yields three names, whereas
    // "0x82" is 130 and comes back unchanged, as does text that is not hexadecimal.
    if (!ok || value < 0 || value > 63) {
        return props;
    }
    QStringList names;
    for (CharacteristicPropertyEnum flag : characteristic_property::extract_from_value(value)) {
        names.append(characteristic_property::name(flag));
    }
    return names.join(QStringLiteral(", "));
}

// ------------------------------------------------------------ item

BroadcastListItem::BroadcastListItem(QListWidget* listview) : QListWidgetItem(listview), card_(new ListItem())
{
    // Qt sizes a row by the item's hint and not by the widget set on it, so the card's size has to
    // be copied.
    setSizeHint(card_->sizeHint());
}

// card_ is a QPointer and turns null if the view has already deleted the card, which keeps the
// check below from touching a dead object.
BroadcastListItem::~BroadcastListItem()
{
    // A card never shown in a row has no owner but the item.
    if (card_ && card_->parent() == nullptr) {
        delete card_;
    }
}

void BroadcastListItem::show_texts(const QString& title, const QString& subtitle, const QString& desc)
{
    card_->set_title(title);
    card_->set_subtitle(subtitle);
    card_->set_desc(desc);
}

// ------------------------------------------------------------ list

BroadcastListWidget::BroadcastListWidget(QWidget* parent) : QListWidget(parent), empty_label(new QLabel(this))
{
    // The first arg() call fills %1 to %9 together and leaves %10 for the second.
    setStyleSheet(QStringLiteral("QListWidget { background: %1; border: %2; border-radius: %3; padding: %4;"
                                 " outline: none; }"
                                 "QListWidget::item { padding: %5; margin: %6; border-radius: %7; border: none;"
                                 " outline: none; }"
                                 "QListWidget::item:hover { background: %8; }"
                                 "QListWidget::item:selected, QListWidget::item:selected:hover { background: %9;"
                                 " border-left: %10; }")
                      .arg(QLatin1String(LIST_BACKGROUND), QLatin1String(LIST_BORDER),
                           QLatin1String(LIST_BORDER_RADIUS), QLatin1String(LIST_PADDING), QLatin1String(ITEM_PADDING),
                           QLatin1String(ITEM_MARGIN), QLatin1String(ITEM_BORDER_RADIUS),
                           QLatin1String(ITEM_HOVER_BACKGROUND), QLatin1String(ITEM_SELECTED_BACKGROUND))
                      .arg(QLatin1String(ITEM_SELECTED_BORDER)));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The list does not take focus by click or Tab, but rows can still be selected with the mouse.
    setFocusPolicy(Qt::NoFocus);

    empty_label->setText(QStringLiteral("Empty"));
    empty_label->setAlignment(Qt::AlignCenter);
    empty_label->setStyleSheet(QStringLiteral(
        "font-size: 24px; font-weight: bold; color: rgba(108, 117, 125, 0.5); background: transparent;"));
    // Lets clicks and wheel events pass through the label to the list beneath.
    empty_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    empty_label->setGeometry(0, 0, width(), height());

    connect(this, &QListWidget::itemSelectionChanged, this, &BroadcastListWidget::_on_selection_changed);
    _update_empty_state();
}

// Hides QListWidget::clear(), which is not virtual; a call through a QListWidget pointer would
// leave the label as it was.
void BroadcastListWidget::clear()
{
    // The rows' cards go with the rows.
    QListWidget::clear();
    _update_empty_state();
}

void BroadcastListWidget::append_item(BroadcastListItem* item)
{
    addItem(item);
    // Works only for an item already in the list, hence after addItem(). It gives the card a
    // parent, and from then on the item's destructor no longer deletes it.
    setItemWidget(item, item->get_widget());
    _update_empty_state();
}

void BroadcastListWidget::_update_empty_state()
{
    empty_label->setVisible(count() == 0);
    // The label is a sibling of the viewport that holds the rows, so it has to be raised to lie
    // above it.
    empty_label->raise();
}

void BroadcastListWidget::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // No layout manages the label, so it is fitted to the list by hand on each resize.
    empty_label->setGeometry(0, 0, width(), height());
}

void BroadcastListWidget::_on_selection_changed()
{
    // There may be no current row, in which case nothing is emitted.
    if (QListWidgetItem* item = currentItem()) {
        emit_selected(item);
    }
}

}  // namespace tessara
