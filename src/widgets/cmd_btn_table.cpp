/*
 * Shows quick commands as table rows of command text, send button and hex check box, and lets the
 * user send, edit, insert, remove and reorder them. make_row builds a row and record_of reads it
 * back, so loading, dumping and moving all pass through QuickCommandRecord. Left presses on a row
 * share one timer: a second press on the same cell before it expires is a double-click, while a
 * button still held when it expires starts a drag. The dragging flag must stay set until the drop
 * is handled, because no row drag is accepted without it.
 */
#include "widgets/cmd_btn_table.h"

#include "dialog/command_input_dialog.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "widgets/hex_check_box.h"
#include "widgets/table_button.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace tessara {
namespace {

const QString read_only_tip = QStringLiteral("This command is read-only and cannot be edite");
// The drag carries this prefix and the row number as text, so row 3 travels as "row:3"; dropEvent
// cuts the prefix off by its length.
const QString row_prefix = QStringLiteral("row:");
// The command item stores the row's editable flag under this role. The edit dialog, the removal
// and record_of read it here, not from the item's flags.
constexpr int editable_role = Qt::UserRole;

}  // namespace

CMDBtnTable::CMDBtnTable(QWidget* parent)
    : QTableWidget(parent), drag_runner_([](QDrag* drag) { return drag->exec(Qt::MoveAction); })
{
    setColumnCount(3);
    setHorizontalHeaderLabels({QStringLiteral("CMD List"), QStringLiteral("Send Button"), QStringLiteral("Hex")});
    horizontalHeader()->setSectionResizeMode(cmd_column, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(button_column, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(hex_column, QHeaderView::Fixed);
    horizontalHeader()->resizeSection(hex_column, 40);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Double-clicks open the edit dialog instead of the in-place editor.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Drops are taken; drags start only by this table's own rules.
    setAcceptDrops(true);
    setDragEnabled(false);
    setDropIndicatorShown(false);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CMDBtnTable::show_context_menu);

    // Each press starts one wait, which must not repeat: it ends in a double-click, a drag or a
    // cleanup.
    _double_click_timer.setSingleShot(true);
    connect(&_double_click_timer, &QTimer::timeout, this, &CMDBtnTable::on_timer_expired);
}

// A replacement runner must not return before the drop has been delivered, since start_row_drag
// clears the drag state as soon as it does.
void CMDBtnTable::set_drag_runner(DragRunner runner)
{
    drag_runner_ = std::move(runner);
}

// Fills a row that must already exist, so callers insert it first. The table takes ownership of
// the item and both cell widgets.
void CMDBtnTable::make_row(int row, const QuickCommandRecord& record)
{
    auto* item = new QTableWidgetItem(record.cmd);
    item->setData(editable_role, record.editable);
    if (!record.editable) {
        // Blocks the in-place editor, which key presses can open. The edit dialog does not look at
        // this flag and checks the stored role instead.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setBackground(Qt::transparent);
        item->setForeground(QColor(Qt::darkGray));
        item->setToolTip(read_only_tip);
    }
    setItem(row, cmd_column, item);
    auto* button = new TableButton(record.btn);
    // Captures the button and not the row number, which would go stale once a row above is
    // inserted or removed.
    connect(button, &QPushButton::clicked, this, [this, button] { send_row_of(button); });
    setCellWidget(row, button_column, button);
    setCellWidget(row, hex_column, new HexCheckBox(record.hex));
}

void CMDBtnTable::append_row(const QString& btn_text, const QString& cmd, bool hex, bool editable)
{
    const int row = rowCount();
    insertRow(row);
    // The record takes the command before the button text, the reverse of this method's
    // parameters.
    make_row(row, {cmd, btn_text, hex, editable});
}

void CMDBtnTable::removeRow(int row)
{
    QTableWidget::removeRow(row);
}

// Gives nullopt only for a row out of range; a missing cell just leaves that part of the record at
// its default. Loops from 0 to rowCount() - 1 may therefore dereference the result without a
// check.
std::optional<QuickCommandRecord> CMDBtnTable::record_of(int row) const
{
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    QuickCommandRecord record;
    if (const QTableWidgetItem* cmd = item(row, cmd_column)) {
        record.cmd = cmd->text();
        record.editable = cmd->data(editable_role).toBool();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(cellWidget(row, button_column))) {
        record.btn = button->text();
    }
    if (const auto* hex = qobject_cast<const HexCheckBox*>(cellWidget(row, hex_column))) {
        record.hex = hex->isChecked();
    }
    return record;
}

QList<QPair<QString, QString>> CMDBtnTable::get_data() const
{
    QList<QPair<QString, QString>> data;
    for (int row = 0; row < rowCount(); ++row) {
        const QuickCommandRecord record = *record_of(row);
        data.append({record.btn, record.cmd});
    }
    return data;
}

void CMDBtnTable::loads(const QList<QuickCommandRecord>& records)
{
    // Drops the old rows with their widgets, so loading replaces the content and an empty list
    // empties the table.
    setRowCount(0);
    for (const QuickCommandRecord& record : records) {
        append_row(record.btn, record.cmd, record.hex, record.editable);
    }
}

QList<QuickCommandRecord> CMDBtnTable::dumps() const
{
    QList<QuickCommandRecord> records;
    for (int row = 0; row < rowCount(); ++row) {
        records.append(*record_of(row));
    }
    return records;
}

// Gives the command text as it stands or, with the hex box checked, the lower-case hex digits of
// its UTF-8 bytes: "AT" becomes "4154". A row without a command item gives nullopt, and then
// nothing is sent.
std::optional<QString> CMDBtnTable::send_text(int row) const
{
    const QTableWidgetItem* cmd = item(row, cmd_column);
    if (cmd == nullptr) {
        return std::nullopt;
    }
    const auto* hex = qobject_cast<const HexCheckBox*>(cellWidget(row, hex_column));
    if (hex != nullptr && hex->isChecked()) {
        return QString::fromLatin1(cmd->text().toUtf8().toHex());
    }
    return cmd->text();
}

void CMDBtnTable::send_row_of(TableButton* button)
{
    // The row the button stands in now, whatever moves happened since it was made.
    for (int row = 0; row < rowCount(); ++row) {
        if (cellWidget(row, button_column) != button) {
            continue;
        }
        if (const std::optional<QString> text = send_text(row)) {
            emit clicked_signal(*text);
            button->setDown(false);
            setFocus();
        }
        return;
    }
}

// A left press on a row is handled wholly here and does not reach the base class, so selectRow has
// to do the selecting. Other presses get the standard handling. For example, a press at row 2,
// column 0 starts the timer; a second one there while it runs is a double-click, but one at row 2,
// column 1 counts as a new first press.
void CMDBtnTable::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _left_held = true;
        const QPoint pos = event->position().toPoint();
        const int row = rowAt(pos.y());
        if (row >= 0) {
            const int column = columnAt(pos.x());
            if (row == _last_click_row && column == _last_click_column && _double_click_timer.isActive()) {
                // Stopped before the edit dialog runs its event loop: a timeout delivered there
                // would find the button marked as held and start a drag.
                _double_click_timer.stop();
                on_double_click(row, column);
                return;
            }
            _last_click_row = row;
            _last_click_column = column;
            _double_click_timer.start(_double_click_delay);
            _drag_start_position = pos;
            _drag_row = row;
            selectRow(row);
            return;
        }
    }
    QTableWidget::mousePressEvent(event);
}

void CMDBtnTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The platform's double-click is a second press here: whether it
    // completes a double-click is decided by this table's own timer.
    mousePressEvent(event);
}

void CMDBtnTable::mouseMoveEvent(QMouseEvent* event)
{
    if (_drag_start_position) {
        const QPoint moved = event->position().toPoint() - *_drag_start_position;
        // The Manhattan length adds both axes, so 3 pixels across and 4 down count as 7.
        if (moved.manhattanLength() > drag_distance) {
            // Otherwise the timeout could fire inside the drag loop and start a second drag.
            _double_click_timer.stop();
            if (!_is_dragging) {
                start_row_drag();
                // The drag loop took the release: this event's buttons are
                // stale, and the standard handling would select the row now
                // under the start point instead of the moved row.
                return;
            }
        }
    }
    QTableWidget::mouseMoveEvent(event);
}

void CMDBtnTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _left_held = false;
    }
    // While the timer still runs, the pressed row and start point are kept for a possible second
    // press, and on_timer_expired clears them later.
    if (!_is_dragging && !_double_click_timer.isActive()) {
        _drag_row = -1;
        _drag_start_position.reset();
    }
    set_drop_indicator(-1, std::nullopt);
    _is_dragging = false;
    QTableWidget::mouseReleaseEvent(event);
    viewport()->update();
}

// Reached when neither a second press nor a long enough move came in time. If the button is still
// down, holding it without moving is enough to start the drag.
void CMDBtnTable::on_timer_expired()
{
    if (_drag_row < 0 || !_drag_start_position) {
        return;
    }
    if (!_left_held) {
        // A quick click: the button is up, so there is nothing to carry.
        // Without this the platform's drag loop would carry the row until
        // the next click.
        clear_drag_state();
        return;
    }
    start_row_drag();
}

void CMDBtnTable::start_row_drag()
{
    const int row = _drag_row;
    // The row was noted at the press and may have been removed since.
    if (row < 0 || row >= rowCount()) {
        clear_drag_state();
        return;
    }
    // Set before the runner is called, because the drag and drop events arrive during that call
    // and accepts_row_drag tests this flag.
    _is_dragging = true;
    auto* mime = new QMimeData;
    mime->setText(row_prefix + QString::number(row));
    QDrag drag(this);
    drag.setMimeData(mime);
    drag.setPixmap(drag_pixmap(row));
    drag.setHotSpot(drag_hot_spot);
    // dropEvent has already moved the row when this returns, so the resulting action is not
    // needed.
    drag_runner_(&drag);
    clear_drag_state();
}

// Returns to the state before any press. Forgetting the last clicked cell as well as stopping the
// timer keeps the next press from pairing with the one that began the drag.
void CMDBtnTable::clear_drag_state()
{
    set_drop_indicator(-1, std::nullopt);
    _is_dragging = false;
    _drag_row = -1;
    _drag_start_position.reset();
    _double_click_timer.stop();
    _last_click_row = -1;
    _last_click_column = -1;
    // The drag loop took the release.
    _left_held = false;
    viewport()->update();
}

QPixmap CMDBtnTable::drag_pixmap(int row) const
{
    QPixmap pixmap(200, 30);
    // A new QPixmap has undefined content until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(0.8);
    painter.fillRect(pixmap.rect(), Qt::white);
    painter.setPen(QColor(Qt::darkGray));
    // drawRect with a thin pen reaches one pixel past the rectangle at the right and bottom, so
    // the 200 by 30 area is shrunk to keep the whole frame visible.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    if (const QTableWidgetItem* cmd = item(row, cmd_column)) {
        painter.setPen(Qt::black);
        painter.drawText(pixmap.rect().adjusted(5, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter, cmd->text());
    }
    return pixmap;
}

// The bool is true for a line above the row and false for one below it.
std::optional<std::pair<int, bool>> CMDBtnTable::drop_indicator() const
{
    if (_drop_indicator_row < 0 || !_drop_position) {
        return std::nullopt;
    }
    return std::pair{_drop_indicator_row, *_drop_position == DropSide::Above};
}

// Row and side are set or cleared together, so one is never valid without the other. An unchanged
// pair returns early, which saves a repaint for each small move within the same half of a row.
void CMDBtnTable::set_drop_indicator(int row, std::optional<DropSide> side)
{
    if (row < 0 || !side) {
        row = -1;
        side.reset();
    }
    if (row == _drop_indicator_row && side == _drop_position) {
        return;
    }
    _drop_indicator_row = row;
    _drop_position = side;
    viewport()->update();
}

bool CMDBtnTable::accepts_row_drag(const QMimeData* mime) const
{
    // Only this table's own row drag: a "row:" text from another table names
    // a row of that table.
    return _is_dragging && mime != nullptr && mime->hasText() && mime->text().startsWith(row_prefix);
}

void CMDBtnTable::dragEnterEvent(QDragEnterEvent* event)
{
    if (accepts_row_drag(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Turns the pointer's height into a gap between rows. For a row with its top at 60 and a height of
// 30, y = 74 gives Above and y = 75 gives Below. The space under the last row counts as below that
// row, so dropping there moves the row to the end; an empty table refuses the drag.
void CMDBtnTable::dragMoveEvent(QDragMoveEvent* event)
{
    if (!accepts_row_drag(event->mimeData())) {
        set_drop_indicator(-1, std::nullopt);
        event->ignore();
        return;
    }
    const int y = event->position().toPoint().y();
    const int row = rowAt(y);
    const int last = rowCount() - 1;
    if (row >= 0) {
        const int top = rowViewportPosition(row);
        set_drop_indicator(row, y < top + rowHeight(row) / 2 ? DropSide::Above : DropSide::Below);
    } else if (last >= 0 && y > rowViewportPosition(last) + rowHeight(last)) {
        set_drop_indicator(last, DropSide::Below);
    } else {
        set_drop_indicator(-1, std::nullopt);
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CMDBtnTable::dragLeaveEvent(QDragLeaveEvent* event)
{
    set_drop_indicator(-1, std::nullopt);
    event->accept();
}

// Takes the source row from the drag text and the target from the indicator that dragMoveEvent
// last set, so a drop without an indicator is refused. The indicator stays after a successful move
// until clear_drag_state removes it.
void CMDBtnTable::dropEvent(QDropEvent* event)
{
    const auto refuse = [this, event] {
        event->ignore();
        set_drop_indicator(-1, std::nullopt);
    };
    if (!accepts_row_drag(event->mimeData())) {
        refuse();
        return;
    }
    bool ok = false;
    const int source = event->mimeData()->text().mid(row_prefix.size()).toInt(&ok);
    if (!ok || source < 0 || source >= rowCount() || !drop_indicator()) {
        refuse();
        return;
    }
    // The target is the row before which to insert, counted while the source is still in place:
    // below row 3 gives 4, above row 3 gives 3.
    int target = _drop_indicator_row + (*_drop_position == DropSide::Below ? 1 : 0);
    target = std::clamp(target, 0, rowCount());
    // Both gaps next to the source leave it where it is: for row 2 these are targets 2 and 3.
    if (target == source || target == source + 1) {
        refuse();
        return;
    }
    move_row(source, target);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

// The base class paints first, so the line lies over the cells. With a row's top at 60 and a
// height of 30, the line is at 58 for Above and 92 for Below.
void CMDBtnTable::paintEvent(QPaintEvent* event)
{
    QTableWidget::paintEvent(event);
    if (!_is_dragging || !drop_indicator()) {
        return;
    }
    const int top = rowViewportPosition(_drop_indicator_row);
    const int y = *_drop_position == DropSide::Above ? top - 2 : top + rowHeight(_drop_indicator_row) + 2;
    QPainter painter(viewport());
    painter.setPen(QPen(QColor(16, 110, 190), 3));
    painter.drawLine(10, y, width() - 10, y);
}

// Rebuilds the row from its record, because removing it also deletes its button and check box. The
// target counts rows before the removal: moving row 1 to target 4 removes row 1, lowers the target
// to 3 and inserts there, right after the row that used to be 3. Moving up needs no such shift.
void CMDBtnTable::move_row(int source, int target)
{
    if (target == source || source < 0) {
        return;
    }
    const std::optional<QuickCommandRecord> record = record_of(source);
    if (!record) {
        return;
    }
    removeRow(source);
    if (target > source) {
        target -= 1;
    }
    target = std::clamp(target, 0, rowCount());
    insertRow(target);
    make_row(target, *record);
    selectRow(target);
}

void CMDBtnTable::on_double_click(int row, int column)
{
    // Only the command column opens the editor; a double-click in another column has no effect.
    if (column != cmd_column) {
        return;
    }
    QTableWidgetItem* cmd = item(row, cmd_column);
    if (cmd == nullptr) {
        return;
    }
    if (!cmd->data(editable_role).toBool()) {
        emit MessageWidgetSignalBus::instance().show_error_message(read_only_tip, QStringLiteral("warning"), true, 2.0,
                                                                   false);
        return;
    }
    CommandInputDialog dialog(QStringLiteral("Edit Command"), this, *record_of(row));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The row may have gone while the dialog ran its loop; find it again.
    const int now = indexFromItem(cmd).row();
    if (now < 0) {
        return;
    }
    // Only the text, button label and hex state are taken over; the item keeps its stored editable
    // flag.
    const QuickCommandRecord values = dialog.get_values();
    cmd->setText(values.cmd);
    if (auto* button = qobject_cast<QPushButton*>(cellWidget(now, button_column))) {
        button->setText(values.btn);
    }
    if (auto* hex = qobject_cast<HexCheckBox*>(cellWidget(now, hex_column))) {
        hex->setChecked(values.hex);
    }
}

// The actions work on the current row, not on the row under the pointer. Closing the menu without
// a choice gives a null action, which matches none of the branches.
void CMDBtnTable::show_context_menu(const QPoint& pos)
{
    QMenu menu(this);
    QAction* insert = menu.addAction(QStringLiteral("Insert Row Here"));
    QAction* append = menu.addAction(QStringLiteral("Append Row"));
    QAction* remove = menu.addAction(QStringLiteral("Remove Current Row"));
    // The row that was current when the menu was asked for: closing the menu
    // gives the table the focus back, which can make a first row current.
    const int current = currentIndex().isValid() ? currentRow() : -1;
    QAction* chosen = menu.exec(viewport()->mapToGlobal(pos));
    if (chosen == insert) {
        if (current < 0) {
            return;
        }
        CommandInputDialog dialog(QStringLiteral("Create New Command"), this);
        if (dialog.exec() == QDialog::Accepted) {
            // Rows may have gone while the dialog was open; the limit then turns the insertion
            // into an append.
            const int at = std::min(current, rowCount());
            insertRow(at);
            make_row(at, dialog.get_values());
        }
    } else if (chosen == append) {
        CommandInputDialog dialog(QStringLiteral("Create New Command"), this);
        if (dialog.exec() == QDialog::Accepted) {
            const QuickCommandRecord values = dialog.get_values();
            append_row(values.btn, values.cmd, values.hex, true);
        }
    } else if (chosen == remove) {
        // Without a current row, or on a read-only one, removal does nothing.
        const QTableWidgetItem* cmd = current >= 0 ? item(current, cmd_column) : nullptr;
        if (cmd != nullptr && cmd->data(editable_role).toBool()) {
            removeRow(current);
        }
    }
}

}  // namespace tessara
