#pragma once
// What the four GATT lists share: their look, the "Empty" overlay, an item
// that ties a value object to its card, and the selection signal raised only
// when the user makes another row current.

#include "dialog/component/list_item.h"

#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QListWidgetItem>
#include <QPointer>
#include <QString>

#include <optional>
#include <type_traits>
#include <utility>

namespace tessara {

/// "READ, WRITE, NOTIFY" for "0x1A" (base 16, "0x" optional); the text
/// itself when it is not such a number from 0 to 63 ("0x82", "").
QString characteristic_props_text(const QString& props);

/// A list row with its card.  The card is owned by the row once the item is
/// in a list, by the item before that.
class BroadcastListItem : public QListWidgetItem {
public:
    explicit BroadcastListItem(QListWidget* listview = nullptr);
    ~BroadcastListItem() override;

    ListItem* get_widget() const { return card_; }

protected:
    /// Sets the three texts and the row's size to the card's.
    void show_texts(const QString& title, const QString& subtitle, const QString& desc);

private:
    QPointer<ListItem> card_;
};

class BroadcastListWidget : public QListWidget {
    Q_OBJECT
public:
    static constexpr const char* LIST_BACKGROUND = "white";
    static constexpr const char* LIST_BORDER = "1px solid #dee2e6";
    static constexpr const char* LIST_BORDER_RADIUS = "8px";
    static constexpr const char* LIST_PADDING = "5px";
    static constexpr const char* ITEM_PADDING = "5px";
    static constexpr const char* ITEM_MARGIN = "2px";
    static constexpr const char* ITEM_BORDER_RADIUS = "6px";
    static constexpr const char* ITEM_HOVER_BACKGROUND = "#f8f9fa";
    static constexpr const char* ITEM_SELECTED_BACKGROUND = "#e3f2fd";
    static constexpr const char* ITEM_SELECTED_BORDER = "2px solid #0a4480";

    explicit BroadcastListWidget(QWidget* parent = nullptr);

    /// Removes every row with its card and shows the overlay.
    void clear();

    /// "Empty", over the whole list while it holds no item.
    QLabel* empty_label;

protected:
    /// Appends `item` as the last row with its card.
    void append_item(BroadcastListItem* item);
    void _update_empty_state();
    void resizeEvent(QResizeEvent* event) override;
    /// Emits the list's selection signal when `item` is one of its items.
    virtual void emit_selected(QListWidgetItem* item) = 0;

private:
    void _on_selection_changed();
};

/// A GATT list of `Item` rows, each holding its value object in the field
/// `Field` (`&ClientServiceListWidgetItem::service`): adding, replacing and
/// the current value, and the selection, which the list class raises as its
/// own signal in `selected`.
template <typename Item, auto Field>
class BroadcastListOf : public BroadcastListWidget {
public:
    using Value = std::remove_cvref_t<decltype(std::declval<const Item&>().*Field)>;

    explicit BroadcastListOf(QWidget* parent = nullptr) : BroadcastListWidget(parent) {}

protected:
    /// Appends a row for `value`.
    void add_value(const Value& value) { append_item(new Item(value)); }
    /// Replaces every row by one per value, in order.
    void replace_values(const QList<Value>& values)
    {
        clear();
        for (const Value& value : values) {
            append_item(new Item(value));
        }
        _update_empty_state();
    }
    /// The value of the current row when it is one of this list's rows.
    std::optional<Value> current_value() const
    {
        if (const auto* item = dynamic_cast<const Item*>(currentItem())) {
            return item->*Field;
        }
        return std::nullopt;
    }
    /// Emits the list's selection signal with `value`.
    virtual void selected(const Value& value) = 0;

private:
    void emit_selected(QListWidgetItem* item) final
    {
        if (const auto* ours = dynamic_cast<const Item*>(item)) {
            selected(ours->*Field);
        }
    }
};

}  // namespace tessara
