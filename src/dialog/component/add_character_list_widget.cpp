/*
 * Offers the characteristic properties as check rows and combines the checked ones into one text.
 * Each row carries its enum value as item data, so reading back does not depend on the row's label
 * or position.
 */
#include "dialog/component/add_character_list_widget.h"

#include <QListWidgetItem>

namespace tessara {

AddCharacterListWidget::AddCharacterListWidget(QWidget* parent) : QListWidget(parent)
{
    for (CharacteristicPropertyEnum member : characteristic_property::members()) {
        // Passing the list as parent appends the row and gives the list ownership of it.
        auto* item = new QListWidgetItem(characteristic_property::name(member), this);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A row shows a check box only once it has a check state, so the unchecked state must be
        // set explicitly.
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, static_cast<int>(member));
    }
}

std::vector<CharacteristicPropertyEnum> AddCharacterListWidget::get_selected_properties() const
{
    std::vector<CharacteristicPropertyEnum> checked;
    for (int row = 0; row < count(); ++row) {
        const QListWidgetItem* row_item = item(row);
        if (row_item->checkState() == Qt::Checked) {
            checked.push_back(static_cast<CharacteristicPropertyEnum>(row_item->data(Qt::UserRole).toInt()));
        }
    }
    return checked;
}

QString AddCharacterListWidget::get_combined_value() const
{
    const std::vector<CharacteristicPropertyEnum> checked = get_selected_properties();
    // The empty case has no "0x" prefix, so readers of the value must accept both forms.
    if (checked.empty()) {
        return QStringLiteral("0");
    }
    return characteristic_property::combine_to_value(checked);
}

}  // namespace tessara
