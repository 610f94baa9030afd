/*
 * Adds tick boxes to a plain list and gives access to them by row. Changes made by the user and by
 * the methods alike end in the item's check state, and the list's itemChanged signal turns them
 * into item_checked. The queries read the items directly, so there is no second copy of the state
 * to keep in step.
 */
#include "components/checkable_list_widget.h"

#include <QAction>
#include <QMenu>

namespace tessara {

CheckableListWidget::CheckableListWidget(QWidget* parent) : QListWidget(parent)
{
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CheckableListWidget::show_context_menu);
    // The row is looked up when the signal fires, so it is right even after rows have moved.
    connect(this, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { emit item_checked(row(item), item->checkState() == Qt::Checked); });
}

void CheckableListWidget::add_item(const QString& text, bool checked)
{
    auto* item = new QListWidgetItem(text);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // Added last: until then the item belongs to no list, so setting its flags and state emits no
    // item_checked.
    addItem(item);
}

QMap<int, bool> CheckableListWidget::get_all_items() const
{
    QMap<int, bool> items;
    for (int i = 0; i < count(); ++i) {
        items.insert(i, item(i)->checkState() == Qt::Checked);
    }
    return items;
}

void CheckableListWidget::check_all()
{
    // Goes item by item, so listeners get item_checked for single rows and not one signal for the
    // whole list.
    for (int i = 0; i < count(); ++i) {
        item(i)->setCheckState(Qt::Checked);
    }
}

void CheckableListWidget::uncheck_all()
{
    for (int i = 0; i < count(); ++i) {
        item(i)->setCheckState(Qt::Unchecked);
    }
}

void CheckableListWidget::check_by_index(int row)
{
    set_item_checked(row, true);
}

void CheckableListWidget::uncheck_by_index(int row)
{
    set_item_checked(row, false);
}

void CheckableListWidget::set_item_checked(int row, bool checked)
{
    // item(row) is null outside the list, so this check must come before it is used.
    if (row < 0 || row >= count()) {
        return;
    }
    item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QList<int> CheckableListWidget::rows_in_state(Qt::CheckState state) const
{
    QList<int> rows;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->checkState() == state) {
            rows.append(i);
        }
    }
    return rows;
}

QList<int> CheckableListWidget::get_checked_items() const
{
    return rows_in_state(Qt::Checked);
}

QList<int> CheckableListWidget::get_unchecked_items() const
{
    return rows_in_state(Qt::Unchecked);
}

QStringList CheckableListWidget::get_checked_texts() const
{
    QStringList texts;
    for (int row : get_checked_items()) {
        texts.append(item(row)->text());
    }
    return texts;
}

void CheckableListWidget::show_context_menu(const QPoint& position)
{
    QMenu menu(this);
    QAction* check = menu.addAction(QStringLiteral("Check All"));
    QAction* uncheck = menu.addAction(QStringLiteral("Uncheck All"));
    // Blocks until the menu closes. Closing it without a choice gives null, which matches neither
    // action, and the ticks stay as they are.
    QAction* chosen = menu.exec(mapToGlobal(position));
    if (chosen == check) {
        check_all();
    } else if (chosen == uncheck) {
        uncheck_all();
    }
}

}  // namespace tessara
