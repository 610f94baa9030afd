/*
 * Supplies the typed items and list widgets for the server side on top of the generic
 * `BroadcastListOf`. Values enter through the add and set methods, are kept in the items' public
 * fields and come back through `get_current_selected()`. When the base reports a selection through
 * `selected()`, the widget re-emits it as its own signal, so listeners need not know the item
 * classes.
 */
#pragma once
// The "Server" tab's lists: the services added to the dongle's own GATT server and
// the characteristics added to the chosen one, one card each.

#include "cores/vo/server_characteristic_vo.h"
#include "cores/vo/server_service_vo.h"
#include "dialog/component/broadcast_list_widget.h"

#include <QList>

#include <optional>

namespace tessara {

class ServerServiceListWidgetItem : public BroadcastListItem {
public:
    explicit ServerServiceListWidgetItem(ServerServiceVO service, QListWidget* listview = nullptr);
    /// Replaces the value object when one is given, then rewrites the card.
    void update_widget(const std::optional<ServerServiceVO>& service = std::nullopt);
    ListItem* service_widget() const { return get_widget(); }

    // The list base reaches the value through a pointer to this member, so it has to remain public
    // and keep its type in step with the widget's methods.
    ServerServiceVO service;
};

class ServerCharacterListWidgetItem : public BroadcastListItem {
public:
    explicit ServerCharacterListWidgetItem(ServerCharacteristicVO character, QListWidget* listview = nullptr);
    void update_widget(const std::optional<ServerCharacteristicVO>& character = std::nullopt);
    ListItem* character_widget() const { return get_widget(); }

    // Serves as the template argument of `ServerCharacterListWidgetBase`; the item class must
    // therefore be complete before that alias.
    ServerCharacteristicVO character;
};

using ServerServiceListWidgetBase = BroadcastListOf<ServerServiceListWidgetItem, &ServerServiceListWidgetItem::service>;

class ServerServiceListWidget : public ServerServiceListWidgetBase {
    Q_OBJECT
public:
    explicit ServerServiceListWidget(QWidget* parent = nullptr) : ServerServiceListWidgetBase(parent) {}
    void add_service(const ServerServiceVO& service) { add_value(service); }
    /// Replaces every row, in the given order.
    void set_services(const QList<ServerServiceVO>& services) { replace_values(services); }
    // Returns an optional, so callers have to handle the case without a value.
    std::optional<ServerServiceVO> get_current_selected() const { return current_value(); }

signals:
    void service_selected_signal(const tessara::ServerServiceVO& service);

protected:
    // Overrides the base's hook; the reference is passed straight on, and directly connected slots
    // run before this returns.
    void selected(const ServerServiceVO& service) override { emit service_selected_signal(service); }
};

using ServerCharacterListWidgetBase =
    BroadcastListOf<ServerCharacterListWidgetItem, &ServerCharacterListWidgetItem::character>;

class ServerCharacterListWidget : public ServerCharacterListWidgetBase {
    Q_OBJECT
public:
    explicit ServerCharacterListWidget(QWidget* parent = nullptr) : ServerCharacterListWidgetBase(parent) {}
    void add_character(const ServerCharacteristicVO& character) { add_value(character); }
    // Takes the whole list for the newly chosen service; use `add_character()` to extend the rows
    // instead.
    void set_characters(const QList<ServerCharacteristicVO>& characters) { replace_values(characters); }
    std::optional<ServerCharacteristicVO> get_current_selected() const { return current_value(); }

signals:
    void character_selected_signal(const tessara::ServerCharacteristicVO& character);

protected:
    // Keeps the signal in the concrete class, where moc can process it; the base is a template
    // instance.
    void selected(const ServerCharacteristicVO& character) override { emit character_selected_signal(character); }
};

}  // namespace tessara
