#include "dialog/component/client_broadcast_listwidget.h"

#include <utility>

namespace tessara {

// ------------------------------------------------------------ items

ClientServiceListWidgetItem::ClientServiceListWidgetItem(ClientServiceVO service_vo, QListWidget* listview)
    : BroadcastListItem(listview), service(std::move(service_vo))
{
    show_texts(QStringLiteral("UUID: ") + service.uuid(),
               QStringLiteral("Handles: ") + service.start_handle() + QStringLiteral(" - ") + service.end_handle(),
               QStringLiteral("Type: ") + service.uuid_type());
}

void ClientServiceListWidgetItem::update_widget(const std::optional<ClientServiceVO>& service_vo)
{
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
    if (character_vo) {
        character = *character_vo;
    }
    show_texts(QStringLiteral("Characteristic: ") + character.uuid(),
               QStringLiteral("Handle: ") + character.handle() + QStringLiteral(", Properties: ") + character.props(),
               QStringLiteral("UUID: ") + character.uuid());
}

// ------------------------------------------------------------ lists

ClientServiceListWidget::ClientServiceListWidget(QWidget* parent) : BroadcastListWidget(parent) {}

void ClientServiceListWidget::add_service(const ClientServiceVO& service)
{
    append_item(new ClientServiceListWidgetItem(service));
}

void ClientServiceListWidget::set_service(const QList<ClientServiceVO>& services)
{
    replace_all<ClientServiceListWidgetItem>(services);
}

std::optional<ClientServiceVO> ClientServiceListWidget::get_current_selected() const
{
    if (const auto* item = current_as<ClientServiceListWidgetItem>()) {
        return item->service;
    }
    return std::nullopt;
}

void ClientServiceListWidget::emit_selected(QListWidgetItem* item)
{
    if (const auto* ours = dynamic_cast<const ClientServiceListWidgetItem*>(item)) {
        emit service_selected_signal(ours->service);
    }
}

ClientCharacterListWidget::ClientCharacterListWidget(QWidget* parent) : BroadcastListWidget(parent) {}

void ClientCharacterListWidget::add_character(const ClientCharacteristicVO& character)
{
    append_item(new ClientCharacterListWidgetItem(character));
}

void ClientCharacterListWidget::set_characters(const QList<ClientCharacteristicVO>& characters)
{
    replace_all<ClientCharacterListWidgetItem>(characters);
}

std::optional<ClientCharacteristicVO> ClientCharacterListWidget::get_current_selected() const
{
    if (const auto* item = current_as<ClientCharacterListWidgetItem>()) {
        return item->character;
    }
    return std::nullopt;
}

void ClientCharacterListWidget::emit_selected(QListWidgetItem* item)
{
    if (const auto* ours = dynamic_cast<const ClientCharacterListWidgetItem*>(item)) {
        emit character_selected_signal(ours->character);
    }
}

}  // namespace tessara
