#pragma once
// The quick-command table: ready-made dongle commands, one per row, each with
// its own send button and hex flag.  A click on a send button announces the
// row's command through clicked_signal.  The user edits the list in place: a
// double-click on a command opens the edit dialog, a held press or a drag
// moves a row (with a drop line and a drag image), and the context menu
// inserts, appends and removes rows.  Message boxes are requested on
// MessageWidgetSignalBus.

#include "models/quick_command_file.h"

#include <QList>
#include <QPair>
#include <QPixmap>
#include <QPoint>
#include <QTableWidget>
#include <QTimer>

#include <functional>
#include <optional>

class QDrag;

namespace tessara {

class TableButton;

class CMDBtnTable : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int cmd_column = 0;
    static constexpr int button_column = 1;
    static constexpr int hex_column = 2;
    static constexpr int _double_click_delay = 300;  ///< ms
    static constexpr int drag_distance = 15;         ///< px, Manhattan

    explicit CMDBtnTable(QWidget* parent = nullptr);

    /// Appends one row; note the order: the button text first.
    void append_row(const QString& btn_text, const QString& cmd, bool hex = false, bool editable = true);
    /// Removes the row with its send button and hex box.
    void removeRow(int row);
    /// (button text, command) of every row in table order.
    QList<QPair<QString, QString>> get_data() const;
    /// Replaces every row by `records`, in order.
    void loads(const QList<QuickCommandRecord>& records);
    /// One record per row in table order.
    QList<QuickCommandRecord> dumps() const;

    /// What a send button of `row` emits: the command, or for a hex row the
    /// lower-case hex digits of its UTF-8 bytes; nothing without a command.
    std::optional<QString> send_text(int row) const;
    /// The image under the pointer while `row` is dragged: 200 x 30 at 80 %
    /// opacity, white with a dark grey outline and the command in black.
    QPixmap drag_pixmap(int row) const;
    static constexpr QPoint drag_hot_spot{100, 20};

    /// Runs a row drag and returns when it ends; QDrag::exec with the move
    /// action unless replaced.  The platform's drag loop cannot be driven
    /// offscreen, so tests put in one that sends the drag events themselves.
    using DragRunner = std::function<Qt::DropAction(QDrag*)>;
    void set_drag_runner(DragRunner runner);

    const QTimer& double_click_timer() const { return _double_click_timer; }
    bool is_dragging() const { return _is_dragging; }
    /// Where a drop would land: (row, true for above) while the line shows.
    std::optional<std::pair<int, bool>> drop_indicator() const;

signals:
    void clicked_signal(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum class DropSide { Above, Below };

    void make_row(int row, const QuickCommandRecord& record);
    void send_row_of(TableButton* button);
    void on_double_click(int row, int column);
    void on_timer_expired();
    void start_row_drag();
    void clear_drag_state();
    void set_drop_indicator(int row, std::optional<DropSide> side);
    bool accepts_row_drag(const QMimeData* mime) const;
    void move_row(int source, int target);
    void show_context_menu(const QPoint& pos);
    std::optional<QuickCommandRecord> record_of(int row) const;

    QTimer _double_click_timer;
    int _last_click_row = -1;
    int _last_click_column = -1;
    int _drag_row = -1;
    std::optional<QPoint> _drag_start_position;
    bool _left_held = false;
    bool _is_dragging = false;
    int _drop_indicator_row = -1;
    std::optional<DropSide> _drop_position;
    DragRunner drag_runner_;
};

}  // namespace tessara
