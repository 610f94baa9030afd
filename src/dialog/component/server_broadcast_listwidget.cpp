#include "dialog/component/server_broadcast_listwidget.h"

#include <utility>

namespace tessara {

// ------------------------------------------------------------ items

ServerServiceListWidgetItem::ServerServiceListWidgetItem(ServerServiceVO service_vo, QListWidget* listview)
    : BroadcastListItem(listview), service(std::move(service_vo))
{
    show_texts(QStringLiteral("UUID: ") + service.service_uuid(), QStringLiteral("Handler: ") + service.handler(),
               QString());
}

void ServerServiceListWidgetItem::update_widget(const std::optional<ServerServiceVO>& service_vo)
{
    if (service_vo) {
        service = *service_vo;
    }
    show_texts(QStringLiteral("Service: ") + service.service_uuid(), QStringLiteral("Handler: ") + service.handler(),
               QString());
}

ServerCharacterListWidgetItem::ServerCharacterListWidgetItem(ServerCharacteristicVO character_vo, QListWidget* listview)
    : BroadcastListItem(listview), character(std::move(character_vo))
{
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

// ------------------------------------------------------------ lists

ServerServiceListWidget::ServerServiceListWidget(QWidget* parent) : BroadcastListWidget(parent) {}

void ServerServiceListWidget::add_service(const ServerServiceVO& service)
{
    append_item(new ServerServiceListWidgetItem(service));
}

void ServerServiceListWidget::set_services(const QList<ServerServiceVO>& services)
{
    replace_all<ServerServiceListWidgetItem>(services);
}

std::optional<ServerServiceVO> ServerServiceListWidget::get_current_selected() const
{
    if (const auto* item = current_as<ServerServiceListWidgetItem>()) {
        return item->service;
    }
    return std::nullopt;
}

void ServerServiceListWidget::emit_selected(QListWidgetItem* item)
{
    if (const auto* ours = dynamic_cast<const ServerServiceListWidgetItem*>(item)) {
        emit service_selected_signal(ours->service);
    }
}

ServerCharacterListWidget::ServerCharacterListWidget(QWidget* parent) : BroadcastListWidget(parent) {}

void ServerCharacterListWidget::add_character(const ServerCharacteristicVO& character)
{
    append_item(new ServerCharacterListWidgetItem(character));
}

void ServerCharacterListWidget::set_characters(const QList<ServerCharacteristicVO>& characters)
{
    replace_all<ServerCharacterListWidgetItem>(characters);
}

std::optional<ServerCharacteristicVO> ServerCharacterListWidget::get_current_selected() const
{
    if (const auto* item = current_as<ServerCharacterListWidgetItem>()) {
        return item->character;
    }
    return std::nullopt;
}

void ServerCharacterListWidget::emit_selected(QListWidgetItem* item)
{
    if (const auto* ours = dynamic_cast<const ServerCharacterListWidgetItem*>(item)) {
        emit character_selected_signal(ours->character);
    }
}

}  // namespace tessara
