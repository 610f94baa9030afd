#pragma once
// A list whose items carry a tick box, with a context menu that ticks or
// unticks them all.  item_checked reports every change of an item, whether
// the user made it or one of the operations below.

#include <QList>
#include <QListWidget>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tessara {

class CheckableListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit CheckableListWidget(QWidget* parent = nullptr);

    void add_item(const QString& text, bool checked = false);
    /// Row -> ticked, for every row.
    QMap<int, bool> get_all_items() const;
    void check_all();
    void uncheck_all();
    /// Rows outside the list are ignored.
    void check_by_index(int row);
    void uncheck_by_index(int row);
    void set_item_checked(int row, bool checked);
    /// Ascending rows of the ticked (unticked) items; a partly ticked item is in neither.
    QList<int> get_checked_items() const;
    QList<int> get_unchecked_items() const;
    QStringList get_checked_texts() const;

signals:
    void item_checked(int row, bool checked);

private:
    void show_context_menu(const QPoint& position);
    QList<int> rows_in_state(Qt::CheckState state) const;
};

}  // namespace tessara
