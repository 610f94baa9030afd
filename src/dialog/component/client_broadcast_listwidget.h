/*
 * Pairs each client value object with a list item that stores it and a list widget that holds such
 * items. The list widgets are thin: adding, replacing and reading rows are passed on to
 * `BroadcastListOf`, which is told by a member pointer where an item keeps its value. A selection
 * travels the other way, from the `selected()` hook to a typed Qt signal.
 */
#pragma once
// The "Client" tab's lists: the services found on the connected device and
// the characteristics of the chosen service, one card each.

#include "cores/vo/client_characteristic_vo.h"
#include "cores/vo/client_service_vo.h"
#include "dialog/component/broadcast_list_widget.h"

#include <QList>

#include <optional>

namespace tessara {

class ClientServiceListWidgetItem : public BroadcastListItem {
public:
    explicit ClientServiceListWidgetItem(ClientServiceVO service, QListWidget* listview = nullptr);
    /// Replaces the value object when one is given, then rewrites the card.
    void update_widget(const std::optional<ClientServiceVO>& service = std::nullopt);
    ListItem* service_widget() const { return get_widget(); }

    // Must stay an accessible data member of this name, because the list base below takes its
    // address as a template argument.
    ClientServiceVO service;
};

class ClientCharacterListWidgetItem : public BroadcastListItem {
public:
    explicit ClientCharacterListWidgetItem(ClientCharacteristicVO character, QListWidget* listview = nullptr);
    void update_widget(const std::optional<ClientCharacteristicVO>& character = std::nullopt);
    ListItem* character_widget() const { return get_widget(); }

    // Named by member pointer in `ClientCharacterListWidgetBase`, so renaming it means changing
    // that alias too.
    ClientCharacteristicVO character;
};

using ClientServiceListWidgetBase = BroadcastListOf<ClientServiceListWidgetItem, &ClientServiceListWidgetItem::service>;

class ClientServiceListWidget : public ClientServiceListWidgetBase {
    Q_OBJECT
public:
    explicit ClientServiceListWidget(QWidget* parent = nullptr) : ClientServiceListWidgetBase(parent) {}
    void add_service(const ClientServiceVO& service) { add_value(service); }
    /// Replaces every row, in the given order.
    void set_service(const QList<ClientServiceVO>& services) { replace_values(services); }
    // The result may hold no value, so test it before use.
    std::optional<ClientServiceVO> get_current_selected() const { return current_value(); }

signals:
    // The type is written with its namespace because moc records signal parameter types as
    // spelled, and string-based connections compare that spelling.
    void service_selected_signal(const tessara::ClientServiceVO& service);

protected:
    // Bridges the base's hook to the signal. The signal has to live in this class, since moc does
    // not support `Q_OBJECT` in class templates.
    void selected(const ClientServiceVO& service) override { emit service_selected_signal(service); }
};

using ClientCharacterListWidgetBase =
    BroadcastListOf<ClientCharacterListWidgetItem, &ClientCharacterListWidgetItem::character>;

class ClientCharacterListWidget : public ClientCharacterListWidgetBase {
    Q_OBJECT
public:
    explicit ClientCharacterListWidget(QWidget* parent = nullptr) : ClientCharacterListWidgetBase(parent) {}
    void add_character(const ClientCharacteristicVO& character) { add_value(character); }
    void set_characters(const QList<ClientCharacteristicVO>& characters) { replace_values(characters); }
    std::optional<ClientCharacteristicVO> get_current_selected() const { return current_value(); }

signals:
    void character_selected_signal(const tessara::ClientCharacteristicVO& character);

protected:
    void selected(const ClientCharacteristicVO& character) override { emit character_selected_signal(character); }
};

}  // namespace tessara
