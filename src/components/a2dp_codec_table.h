#pragma once
// The A2DP codecs of a dongle in priority order, first row first: per row an
// enable box, the codec name, its chosen options and an "Edit" button that
// opens the codec's option dialog.  The table keeps a snapshot of the rows
// last loaded, so a caller can ask whether the order changed and which codecs
// changed since.

#include "cores/types.h"
#include "widgets/table_button.h"

#include <QList>
#include <QStringList>
#include <QTableWidget>

class QCheckBox;

namespace tessara {

/// The enable cell of a codec row: a check box centred in the cell.  Its
/// state is set before its change notice is connected, so building it
/// notifies nobody.
class _TableCheckBox : public QWidget {
    Q_OBJECT

public:
    explicit _TableCheckBox(bool checked, QWidget* parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);
    QCheckBox* check_box() const { return check_box_; }

signals:
    /// The state changed, by a click or by setChecked.
    void toggled(bool checked);

private:
    QCheckBox* check_box_;
};

/// The "Edit" button of a codec row: the quick-command rows' button, drawn
/// white.
class _TableButton : public TableButton {
    Q_OBJECT

public:
    explicit _TableButton(const QString& text, QWidget* parent = nullptr);
};

class A2DPCodecTable : public QTableWidget {
    Q_OBJECT

public:
    explicit A2DPCodecTable(QWidget* parent = nullptr);

    /// The snapshot: the rows as last given to loads().
    QList<CodecTypeDict> get_data() const { return snapshot_; }
    /// First row whose name has the codec key of `name`; -1 when none.
    int get_row_index_by_name(const QString& name) const;
    /// Replaces every row (and its cell widgets) and the snapshot.
    void loads(const QList<CodecTypeDict>& rows);
    /// The rows as shown, top to bottom.
    QList<CodecTypeDict> dumps() const;
    /// One row as shown; the empty record for a row outside the table.
    CodecTypeDict get_row_data(int row) const;
    /// Rewrites the cells of an existing row; nothing for a row outside the table.
    void set_row_data(int row, const CodecTypeDict& data);
    /// The row with every option of its codec's dialog, each with whether the
    /// row has it, in the dialog's order.
    DiffTypeDict get_row_full_data(int row) const;
    void move_selected_item_up();
    void move_selected_item_down();
    /// Swaps two rows, compacts and selects `target`.
    void exchange_item_with_index(int source, int target);
    /// Reorders the rows after `names` (compared by codec key); rows not
    /// named keep their order behind the named ones.
    void sort_by_name(const QStringList& names);
    bool is_order_changed() const;
    /// The rows whose enable state or option set differ from the snapshot.
    QList<DiffTypeDict> get_diff_data() const;
    /// The rows as shown become the snapshot (the rows are rebuilt).
    void update_original_data();

signals:
    void edit_btn_clicked(int row);
    void row_enabled(int row, bool enabled);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum Column { EnableColumn = 0, NameColumn = 1, DescriptionColumn = 2, SettingsColumn = 3 };

    void append_row(const CodecTypeDict& data);
    void edit_row(int row);
    void swap_rows(int row, int neighbour);
    /// Rows with a blank name go to the end; every row is rewritten.
    void compact();
    void apply_width_rule();
    bool in_table(int row) const { return row >= 0 && row < rowCount(); }

    QList<CodecTypeDict> snapshot_;
};

}  // namespace tessara
