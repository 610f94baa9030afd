/*
 * Turns client-side GATT value objects into the three text lines of a list card. Each item keeps
 * its own copy of the value object and passes texts built from it to `show_texts()`. The
 * constructors write the first version of the card and `update_widget()` writes a differently
 * worded one, so a card's title changes after its first update.
 */
#include "dialog/component/client_broadcast_listwidget.h"

#include <utility>

namespace tessara {

// ------------------------------------------------------------ items

ClientServiceListWidgetItem::ClientServiceListWidgetItem(ClientServiceVO service_vo, QListWidget* listview)
    : BroadcastListItem(listview), service(std::move(service_vo))
{
    // The argument has been moved into the member by now, so the texts must be read from
    // `service`, not from `service_vo`.
    show_texts(QStringLiteral("UUID: ") + service.uuid(),
               QStringLiteral("Handles: ") + service.start_handle() + QStringLiteral(" - ") + service.end_handle(),
               QStringLiteral("Type: ") + service.uuid_type());
}

void ClientServiceListWidgetItem::update_widget(const std::optional<ClientServiceVO>& service_vo)
{
    // Without a value the stored object stays as it is and the card is only rewritten from it.
    if (service_vo) {
        service = *service_vo;
    }
    show_texts(QStringLiteral("Service: ") + service.uuid(),
               QStringLiteral("Type: ") + service.uuid_type() + QStringLiteral(", Handles: ") + service.start_handle() +
                   QStringLiteral(" - ") + service.end_handle(),
               QStringLiteral("UUID: ") + service.uuid());
}

ClientCharacterListWidgetItem::ClientCharacterListWidgetItem(ClientCharacteristicVO character_vo, QListWidget* listview)
    : BroadcastListItem(listview), character(std::move(character_vo))
{
    show_texts(QStringLiteral("UUID: ") + character.uuid(), QStringLiteral("Handle: ") + character.handle(),
               QStringLiteral("Properties: ") + characteristic_props_text(character.props()));
}

void ClientCharacterListWidgetItem::update_widget(const std::optional<ClientCharacteristicVO>& character_vo)
{
    // An empty optional means "redraw from the stored characteristic", not "clear the card".
    if (character_vo) {
        character = *character_vo;
    }
    show_texts(QStringLiteral("Characteristic: ") + character.uuid(),
               QStringLiteral("Handle: ") + character.handle() + QStringLiteral(", Properties: ") + character.props(),
               QStringLiteral("UUID: ") + character.uuid());
}

}  // namespace tessara
