/*
 * Writes the card texts for services and characteristics of the local GATT server. As the items
 * own their value objects, a card can be redrawn at any time by calling `update_widget()` without
 * an argument. Constructor and update differ only in the title's prefix, "UUID: " against
 * "Service: " or "Characteristic: ".
 */
#include "dialog/component/server_broadcast_listwidget.h"

#include <utility>

namespace tessara {

// ------------------------------------------------------------ items

ServerServiceListWidgetItem::ServerServiceListWidgetItem(ServerServiceVO service_vo, QListWidget* listview)
    : BroadcastListItem(listview), service(std::move(service_vo))
{
    // A service fills two lines only; the empty third text leaves the description blank.
    show_texts(QStringLiteral("UUID: ") + service.service_uuid(), QStringLiteral("Handler: ") + service.handler(),
               QString());
}

void ServerServiceListWidgetItem::update_widget(const std::optional<ServerServiceVO>& service_vo)
{
    // Store first, then draw: the texts below are read from the member, so a new value must be in
    // place before them.
    if (service_vo) {
        service = *service_vo;
    }
    show_texts(QStringLiteral("Service: ") + service.service_uuid(), QStringLiteral("Handler: ") + service.handler(),
               QString());
}

ServerCharacterListWidgetItem::ServerCharacterListWidgetItem(ServerCharacteristicVO character_vo, QListWidget* listview)
    : BroadcastListItem(listview), character(std::move(character_vo))
{
    // Read from the member, as the constructor's parameter has been moved from.
    show_texts(QStringLiteral("UUID: ") + character.character_uuid(),
               QStringLiteral("Handle: ") + character.char_handle(),
               QStringLiteral("Properties: ") + characteristic_props_text(character.props()));
}

void ServerCharacterListWidgetItem::update_widget(const std::optional<ServerCharacteristicVO>& character_vo)
{
    if (character_vo) {
        character = *character_vo;
    }
    show_texts(QStringLiteral("Characteristic: ") + character.character_uuid(),
               QStringLiteral("Handle: ") + character.char_handle(),
               QStringLiteral("Properties: ") + characteristic_props_text(character.props()));
}

}  // namespace tessara
