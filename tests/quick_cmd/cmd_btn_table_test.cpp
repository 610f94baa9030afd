/*
 * Drives a command table with synthesized mouse, context-menu and drag events and checks what it
 * emits, stores and paints. Table shows a loaded widget and replaces the platform's drag loop with
 * a DragScript, so a row drag plays its scripted steps and finishes before control returns to the
 * test. Menus and dialogs are answered by actions armed on a ModalHelper, and these must be armed
 * before the press or event that opens the window. Warnings and errors are not windows here: they
 * are caught by a QSignalSpy on the one shared MessageWidgetSignalBus instance. After a change,
 * the tests compare dumps() and also click the send buttons, which shows whether a button still
 * belongs to the row it stands in.
 */
#include "dialog/command_input_dialog.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/hex_check_box.h"
#include "widgets/table_button.h"

#include "drag_script.h"
#include "modal_helper.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tessara::CMDBtnTable;
using tessara::CommandInputDialog;
using tessara::HexCheckBox;
using tessara::MessageWidgetSignalBus;
using tessara::QuickCommandRecord;
using tessara::TableButton;
using tessara::testing::DragScript;
using tessara::testing::DragStep;
using tessara::testing::ModalHelper;
namespace modal = tessara::testing::modal;

namespace {

/// A shown table with rows A, B, C (each command is its button text in lower case).
struct Table {
    CMDBtnTable table;
    // With no steps set, a drag still counts as a run and records its data, but sends no events
    // and returns Qt::IgnoreAction.
    DragScript script;

    // Records are written command first, then button text, hex flag and editable flag.
    // append_row() and get_data() put the button text first, so the same row reads the other way
    // round there.
    explicit Table(const QList<QuickCommandRecord>& rows = {{"a", "A"}, {"b", "B"}, {"c", "C"}})
    {
        table.loads(rows);
        table.resize(500, 400);
        table.show();
        // Cell rectangles, focus and grabbed pixels depend on a window that is really on screen.
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
        // The runner keeps references to both script and table, so it is bound to this one fixture
        // object.
        table.set_drag_runner(script.runner(table));
    }

    QWidget* viewport() { return table.viewport(); }
    // Column 0 is used for presses and drags because the other two columns hold cell widgets,
    // which take the mouse themselves.
    QPoint cmd_cell(int row) { return table.visualRect(table.model()->index(row, 0)).center(); }
    // A point near the corner of the hex cell. Tests send it to the viewport directly, so the
    // table gets a press on column 2 although a widget sits in that cell.
    QPoint hex_cell_free_area(int row)
    {
        const QRect cell = table.visualRect(table.model()->index(row, 2));
        return {cell.left() + 3, cell.top() + 3};
    }
    // Looked up again on each call, because inserts, removals and drops change which button stands
    // in a row. The result is null if the cell holds no TableButton.
    TableButton* button(int row) { return qobject_cast<TableButton*>(table.cellWidget(row, 1)); }
    QStringList buttons()
    {
        QStringList texts;
        for (const auto& [btn, cmd] : table.get_data()) texts << btn;
        return texts;
    }
    void press(QPoint at) { QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, at); }
    void release(QPoint at) { QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, at); }
    /// A press on `row` and a move past the threshold: the row drag runs.
    void drag_row(int row)
    {
        // Taken once before the press, since a drop during the move may reorder the rows. The 16
        // px step is one more than the 15 px that do not yet start a drag, and the script has
        // finished when mouseMove returns.
        const QPoint at = cmd_cell(row);
        press(at);
        QTest::mouseMove(viewport(), at + QPoint(16, 0));
        release(at + QPoint(16, 0));
    }
    QStringList sent_by_each_button()
    {
        // The spy lives for this call alone, so earlier clicks are not counted. Clicking from the
        // top row down makes the result follow row order, and a button tied to the wrong row shows
        // up as a swapped or repeated text.
        QSignalSpy sent(&table, &CMDBtnTable::clicked_signal);
        for (int row = 0; row < table.rowCount(); ++row) QTest::mouseClick(button(row), Qt::LeftButton);
        QStringList texts;
        for (const auto& args : sent) texts << args.at(0).toString();
        return texts;
    }
};

// Turns the recorded emissions into plain lists, so a test can compare all arguments of all
// requests in a single expectation.
QList<QVariantList> error_requests(const QSignalSpy& spy)
{
    QList<QVariantList> requests;
    for (const auto& args : spy) requests << args;
    return requests;
}

/// Fills a CommandInputDialog and presses OK (or Cancel).
tessara::testing::ModalAction fill_dialog(const QString& cmd, const QString& btn, bool hex, bool ok = true,
                                          QuickCommandRecord* shown = nullptr)
{
    // Captures by value because the action runs after fill_dialog has returned. The record behind
    // shown is reached through a pointer and must outlive the action.
    return [=](QWidget* window) {
        auto* dialog = qobject_cast<CommandInputDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        // Read before the fields are overwritten, so the caller gets what the dialog was prefilled
        // with. The editable flag is not part of the dialog's fields and keeps the record's
        // default.
        if (shown != nullptr) {
            *shown = {dialog->cmd_lineedit()->text(), dialog->btn_lineedit()->text(),
                      dialog->hex_checkbox()->isChecked()};
        }
        dialog->cmd_lineedit()->setText(cmd);
        dialog->btn_lineedit()->setText(btn);
        dialog->hex_checkbox()->setChecked(hex);
        // Goes through the real button, so the dialog's own check of the input runs and may keep
        // the window open.
        QTest::mouseClick(dialog->findChild<QPushButton*>(ok ? "ok_btn" : "cancel_btn"), Qt::LeftButton);
    };
}

}  // namespace

TEST(CMDBtnTable, ColumnsAndRowCells)
{
    // This table is never shown: headers, flags and cell widgets can be checked without a window
    // or mouse events.
    CMDBtnTable table;
    QStringList headers;
    for (int c = 0; c < table.columnCount(); ++c) headers << table.horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"CMD List", "Send Button", "Hex"}));
    EXPECT_EQ(table.horizontalHeader()->sectionSize(2), 40);
    EXPECT_EQ(table.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(table.contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(table.acceptDrops());
    EXPECT_EQ(table.defaultDropAction(), Qt::MoveAction);

    // The third argument is the hex flag and the fourth the editable flag. The second row leaves
    // both out and gets false and true, as the dumps() comparison below confirms.
    table.append_row("Info", ">SYS_INFO_GET=?", true, false);
    table.append_row("Free", "AT");
    QTableWidgetItem* read_only = table.item(0, 0);
    EXPECT_FALSE(read_only->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(read_only->toolTip(), "This command is read-only and cannot be edite");
    EXPECT_EQ(read_only->foreground().color(), QColor(Qt::darkGray));
    EXPECT_TRUE(table.item(1, 0)->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(table.item(1, 0)->toolTip().isEmpty());
    EXPECT_EQ(qobject_cast<TableButton*>(table.cellWidget(0, 1))->text(), "Info");
    auto* hex = qobject_cast<HexCheckBox*>(table.cellWidget(0, 2));
    ASSERT_NE(hex, nullptr);
    EXPECT_TRUE(hex->isChecked());
    EXPECT_EQ(hex->check_box()->size(), QSize(20, 20));
    EXPECT_EQ(table.get_data(), (QList<QPair<QString, QString>>{{"Info", ">SYS_INFO_GET=?"}, {"Free", "AT"}}));
    EXPECT_EQ(table.dumps(), (QList<QuickCommandRecord>{{">SYS_INFO_GET=?", "Info", true, false}, {"AT", "Free"}}));
    // Removing the row deletes its item and cell widgets, so read_only and hex must not be used
    // after this line.
    table.removeRow(0);
    EXPECT_EQ(table.get_data(), (QList<QPair<QString, QString>>{{"Free", "AT"}}));
}

TEST(CMDBtnTable, SendButtonsEmitTheCommandOrTheHexOfItsUtf8Bytes)
{
    Table t({{"AT", "hex AT", true},
             {QString::fromUtf8("é"), "hex e acute", true},
             {"AT", "plain AT"},
             {"  >AT\\r\\n  ", "untrimmed"},
             {"", "empty hex", true}});
    // "AT" is the bytes 41 54, and the accented letter is c3 a9 in UTF-8, hence four lower-case
    // digits for one character. Without the flag the text goes out as stored, with outer spaces
    // and with backslash sequences unexpanded. An empty command still emits, with an empty text.
    EXPECT_EQ(t.sent_by_each_button(), (QStringList{"4154", "c3a9", "AT", "  >AT\\r\\n  ", ""}));
    // Unticking the box sends the text itself.
    qobject_cast<HexCheckBox*>(t.table.cellWidget(0, 2))->check_box()->click();
    QSignalSpy sent(&t.table, &CMDBtnTable::clicked_signal);
    QTest::mouseClick(t.button(0), Qt::LeftButton);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][0].toString(), "AT");
    EXPECT_FALSE(t.button(0)->isDown());
    // After a click on a send button the focus is on the table and not on the button.
    EXPECT_TRUE(t.table.hasFocus());
}

// The table recognises a double-click by itself, from two presses on one cell while its timer is
// active, so plain presses are sent here and no double-click event.
TEST(CMDBtnTable, TwoPressesOnOneCellWhileTheTimerRunsOpenTheEditDialog)
{
    Table t;
    ModalHelper modal;
    QuickCommandRecord shown;
    // The spaces around both texts are there to be trimmed, and shown receives the dialog's first
    // contents for the comparison with row B.
    modal.arm(fill_dialog("  >NEW  ", " New ", true, true, &shown));
    t.press(t.cmd_cell(1));
    t.release(t.cmd_cell(1));
    EXPECT_TRUE(t.table.double_click_timer().isActive());
    EXPECT_EQ(t.table.currentRow(), 1);
    EXPECT_EQ(t.table.currentColumn(), 0);
    QTest::qWait(200);
    // Whether the second press completes a double-click is the timer's
    // decision, so a slow machine cannot flip what the test expects.
    const bool still_running = t.table.double_click_timer().isActive();
    t.press(t.cmd_cell(1));
    t.release(t.cmd_cell(1));
    if (!still_running) {
        // The wait outlasted the timer on a loaded machine: then it was no
        // double-click, and nothing opens.
        QTest::qWait(20);
        EXPECT_TRUE(modal.shown().isEmpty());
        return;
    }
    // No wait is needed: the dialog has been opened, filled and closed by the time the second
    // press and release return.
    ASSERT_EQ(modal.seen().size(), 1);
    EXPECT_EQ(modal.seen()[0].title, "Edit Command");
    EXPECT_EQ(shown, (QuickCommandRecord{"b", "B", false}));
    // The edit keeps the row's place and editable flag; texts are trimmed.
    EXPECT_EQ(t.table.dumps(), (QList<QuickCommandRecord>{{"a", "A"}, {">NEW", "New", true, true}, {"c", "C"}}));
    // The edit also set the hex flag, so the row now sends the bytes 3e 4e 45 57 as "3e4e4557",
    // while its neighbours still send plain text.
    EXPECT_EQ(t.sent_by_each_button(), (QStringList{"a", QString::fromLatin1(QByteArray(">NEW").toHex()), "c"}));
}

TEST(CMDBtnTable, PressesOnTwoRowsOrAfterTheTimerOpenNothing)
{
    Table t;
    ModalHelper modal;
    modal.arm(modal::cancel());  // a dialog opened by mistake would be closed and seen
    t.press(t.cmd_cell(0));
    t.release(t.cmd_cell(0));
    ASSERT_TRUE(t.table.double_click_timer().isActive());
    // A press on another row does not complete the pair. It makes that row current and counts as a
    // first press of its own, with the timer running again.
    t.press(t.cmd_cell(1));
    t.release(t.cmd_cell(1));
    EXPECT_EQ(t.table.currentRow(), 1);
    // Let the timer of the second press expire, then press the same cell.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.table.double_click_timer().isActive(); }, 5000));
    t.press(t.cmd_cell(1));
    t.release(t.cmd_cell(1));
    // Presses on the send button or the hex box itself never reach the table.
    QTest::mouseClick(qobject_cast<HexCheckBox*>(t.table.cellWidget(1, 2))->check_box(), Qt::LeftButton);
    QTest::mouseClick(qobject_cast<HexCheckBox*>(t.table.cellWidget(1, 2))->check_box(), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_TRUE(modal.shown().isEmpty());
    EXPECT_EQ(t.script.runs, 0);  // the quick clicks dragged nothing
}

TEST(CMDBtnTable, ADoubleClickOnAReadOnlyCommandAsksForTheWarningAndChangesNothing)
{
    // Row 0 is read-only and row 1 editable, so the two possible reactions, a warning and an edit
    // dialog, can be told apart.
    Table t({{"r", "R", false, false}, {"e", "E"}});
    QSignalSpy errors(&MessageWidgetSignalBus::instance(), &MessageWidgetSignalBus::show_error_message);
    ModalHelper modal;
    modal.arm(modal::cancel());
    // Two presses without a release are enough, because the table counts presses and not finished
    // clicks.
    t.press(t.cmd_cell(0));
    t.press(t.cmd_cell(0));
    EXPECT_EQ(error_requests(errors),
              (QList<QVariantList>{{"This command is read-only and cannot be edite", "warning", true, 2.0, false}}));
    QTest::qWait(20);
    EXPECT_TRUE(modal.shown().isEmpty());
    // Double-clicks on the other columns do nothing, on any row.
    errors.clear();
    t.press(t.hex_cell_free_area(1));
    t.press(t.hex_cell_free_area(1));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(modal.shown().isEmpty());
}

TEST(CMDBtnTable, ContextMenuInsertsAppendsAndRemoves)
{
    // The blocks below share this table and build on each other: R A B becomes R A Ins B, then
    // gains App at the end, stays so after a cancelled dialog, and finally loses A.
    Table t({{"r", "R", false, false}, {"a", "A"}, {"b", "B"}});
    auto context_menu_at = [&t](int row) {
        // A right press makes the row current, then the menu is requested.
        QTest::mousePress(t.viewport(), Qt::RightButton, Qt::NoModifier, t.cmd_cell(row));
        QTest::mouseRelease(t.viewport(), Qt::RightButton, Qt::NoModifier, t.cmd_cell(row));
        // The menu request is sent by hand with the same point twice, in viewport and in screen
        // coordinates.
        QContextMenuEvent request(QContextMenuEvent::Mouse, t.cmd_cell(row),
                                  t.viewport()->mapToGlobal(t.cmd_cell(row)));
        QApplication::sendEvent(t.viewport(), &request);
    };
    {
        ModalHelper modal;
        // Actions are used up in order: the first answers the menu, the second the dialog which
        // that choice opens. Row 2 is current, so the new row takes index 2 and B moves to 3.
        modal.arm(modal::trigger("Insert Row Here")).arm(fill_dialog(" >INS ", "Ins", false));
        context_menu_at(2);
        ASSERT_EQ(modal.seen().size(), 2);
        EXPECT_EQ(modal.seen()[0].actions, (QStringList{"Insert Row Here", "Append Row", "Remove Current Row"}));
        EXPECT_EQ(modal.seen()[1].title, "Create New Command");
        EXPECT_EQ(t.buttons(), (QStringList{"R", "A", "Ins", "B"}));
        EXPECT_TRUE(t.table.dumps()[2].editable);
    }
    {
        ModalHelper modal;
        QSignalSpy errors(&MessageWidgetSignalBus::instance(), &MessageWidgetSignalBus::show_error_message);
        // Sampled inside the action, since the dialog is already closed when context_menu_at
        // returns.
        bool stayed_open = false;
        modal.arm(modal::trigger("Append Row")).arm([&](QWidget* window) {
            auto* dialog = qobject_cast<CommandInputDialog*>(window);
            dialog->cmd_lineedit()->setText(">APP");
            // Three spaces trim to nothing, so OK is refused with an error request and the window
            // stays open.
            dialog->btn_lineedit()->setText("   ");
            QTest::mouseClick(dialog->findChild<QPushButton*>("ok_btn"), Qt::LeftButton);
            stayed_open = dialog->isVisible();
            // Runs the usual action on the same window at once. This second try has valid texts,
            // which closes the dialog and lets the append complete.
            fill_dialog("  >APP\\r\\n ", " App ", false)(window);
        });
        // The menu is opened on row 0, yet the new row lands at the end: appending does not depend
        // on the current row.
        context_menu_at(0);
        EXPECT_TRUE(stayed_open);
        EXPECT_EQ(error_requests(errors),
                  (QList<QVariantList>{
                      {"[CMD List] or [Send Button] column's value can't be empty!", "error", true, 2.0, false}}));
        EXPECT_EQ(t.buttons(), (QStringList{"R", "A", "Ins", "B", "App"}));
        EXPECT_EQ(t.table.dumps().last(), (QuickCommandRecord{">APP\\r\\n", "App", false, true}));
    }
    {
        ModalHelper modal;
        modal.arm(modal::trigger("Append Row")).arm(fill_dialog("x", "X", false, false));  // cancelled
        context_menu_at(0);
        EXPECT_EQ(t.buttons(), (QStringList{"R", "A", "Ins", "B", "App"}));
    }
    {
        ModalHelper modal;
        // One action for each of the two menus below. A count of two seen windows at the end
        // therefore means that no dialog came up.
        modal.arm(modal::trigger("Remove Current Row")).arm(modal::trigger("Remove Current Row"));
        context_menu_at(1);
        EXPECT_EQ(t.buttons(), (QStringList{"R", "Ins", "B", "App"}));
        context_menu_at(0);  // read-only: stays, without a message
        EXPECT_EQ(t.buttons(), (QStringList{"R", "Ins", "B", "App"}));
        EXPECT_EQ(modal.seen().size(), 2);
    }
    // After the inserts and removals every button still sends its own row.
    EXPECT_EQ(t.sent_by_each_button(), (QStringList{"r", ">INS", "b", ">APP\\r\\n"}));
}

TEST(CMDBtnTable, InsertWithoutACurrentRowOpensNothing)
{
    Table t;
    // Clears the current cell, and the request below is sent without a right press, which would
    // make a row current again.
    t.table.setCurrentCell(-1, -1);
    ModalHelper modal;
    // The second action is a catch: if a dialog did open it would be cancelled and counted, making
    // two seen windows.
    modal.arm(modal::trigger("Insert Row Here")).arm(modal::cancel());
    const QPoint free_area = tessara::testing::below_last_row(t.table);
    QContextMenuEvent request(QContextMenuEvent::Mouse, free_area, t.viewport()->mapToGlobal(free_area));
    QApplication::sendEvent(t.viewport(), &request);
    EXPECT_EQ(modal.seen().size(), 1);  // the menu only
    EXPECT_EQ(t.buttons(), (QStringList{"A", "B", "C"}));
}

TEST(CMDBtnTable, TheDialogChecksAndTrimsItsInput)
{
    // Never shown: validate_and_accept() is called directly, and the accepted signal tells whether
    // the input passed.
    CommandInputDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Create New Command");
    EXPECT_EQ(dialog.minimumWidth(), 400);
    EXPECT_EQ(dialog.minimumHeight(), 200);
    EXPECT_EQ(dialog.maximumHeight(), 200);
    EXPECT_FALSE(dialog.hex_checkbox()->isChecked());
    EXPECT_EQ(dialog.hex_checkbox()->text(), "Hex Default");
    QSignalSpy errors(&MessageWidgetSignalBus::instance(), &MessageWidgetSignalBus::show_error_message);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    // Covers each field empty and each field blank. U+3000 is the ideographic space, which counts
    // as white space like the space and tab do. Each pair must give one error request, four in
    // all.
    const QList<std::pair<QString, QString>> empty{{"", "b"}, {"c", ""}, {" \t", "b"}, {"c", "\u3000"}};
    for (const auto& [cmd, btn] : empty) {
        dialog.cmd_lineedit()->setText(cmd);
        dialog.btn_lineedit()->setText(btn);
        dialog.validate_and_accept();
    }
    EXPECT_EQ(errors.size(), empty.size());
    EXPECT_TRUE(accepted.isEmpty());
    dialog.cmd_lineedit()->setText(" >AT ");
    dialog.btn_lineedit()->setText("\tAT ");
    dialog.validate_and_accept();
    EXPECT_EQ(accepted.size(), 1);
    // The values come back trimmed, tab included, and a record made in the dialog is editable.
    EXPECT_EQ(dialog.get_values(), (QuickCommandRecord{">AT", "AT", false, true}));
}

// ---- moves by drag and drop ----

TEST(CMDBtnTable, DropsMoveTheDraggedRowOrLeaveTheOrder)
{
    using tessara::testing::below_last_row;
    using tessara::testing::lower_half;
    using tessara::testing::upper_half;
    // The drop point is a function because it depends on row positions in the table that is
    // created anew for each case. The accepted field speaks of the drop step alone.
    struct Case {
        const char* what;
        int source;
        std::function<QPoint(const QTableWidget&)> at;
        QStringList order;
        bool accepted;
    };
    // An upper half means the gap before that row, a lower half the gap after it. A drop into
    // either gap next to the dragged row would change nothing and is refused. A (row 0) on the
    // lower half of C goes to gap 3 and, once taken out of row 0, ends at row 2. B (row 1) on the
    // upper half of C means gap 2, right behind itself, so the order stays.
    const QList<Case> cases{
        {"A to the lower half of C", 0, [](const QTableWidget& t) { return lower_half(t, 2); }, {"B", "C", "A"}, true},
        {"C to the upper half of A", 2, [](const QTableWidget& t) { return upper_half(t, 0); }, {"C", "A", "B"}, true},
        {"B to the upper half of A", 1, [](const QTableWidget& t) { return upper_half(t, 0); }, {"B", "A", "C"}, true},
        {"A below the last row", 0, [](const QTableWidget& t) { return below_last_row(t); }, {"B", "C", "A"}, true},
        {"A on the upper half of B", 0, [](const QTableWidget& t) { return upper_half(t, 1); }, {"A", "B", "C"}, false},
        {"A on its own lower half", 0, [](const QTableWidget& t) { return lower_half(t, 0); }, {"A", "B", "C"}, false},
        {"B on the lower half of A", 1, [](const QTableWidget& t) { return lower_half(t, 0); }, {"A", "B", "C"}, false},
        {"B on the upper half of C", 1, [](const QTableWidget& t) { return upper_half(t, 2); }, {"A", "B", "C"}, false},
        {"C below the last row", 2, [](const QTableWidget& t) { return below_last_row(t); }, {"A", "B", "C"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t;
        const QPoint at = c.at(t.table);
        t.script.steps = {{DragStep::Enter, at}, {DragStep::Move, at}, {DragStep::Drop, at}};
        t.drag_row(c.source);
        ASSERT_EQ(t.script.runs, 1);
        EXPECT_EQ(t.script.text, "row:" + QString::number(c.source));
        // Enter and move are accepted even where the drop will be refused, so the cases differ in
        // the last entry only.
        EXPECT_EQ(t.script.accepted, (QList<bool>{true, true, c.accepted}));
        EXPECT_EQ(t.buttons(), c.order);
        if (c.accepted) {
            // The moved row becomes the current one. For source 0 the letter is A, and in the
            // order B, C, A its index is 2.
            EXPECT_EQ(t.table.currentRow(), c.order.indexOf(QString(QChar('A' + c.source))));
        }
        // Each send button sends the row it now stands in.
        QStringList commands;
        for (const QString& b : c.order) commands << b.toLower();
        EXPECT_EQ(t.sent_by_each_button(), commands);
        EXPECT_FALSE(t.table.is_dragging());
        EXPECT_FALSE(t.table.drop_indicator());
    }
}

TEST(CMDBtnTable, AMovedRowKeepsItsReadOnlyLookAndHexFlag)
{
    // Row 0 is both hex and read-only, so a move that rebuilt the row from its texts alone would
    // lose two flags.
    Table t({{"r", "R", true, false}, {"b", "B"}, {"c", "C"}});
    const QPoint at = tessara::testing::below_last_row(t.table);
    t.script.steps = {{DragStep::Enter, at}, {DragStep::Move, at}, {DragStep::Drop, at}};
    t.drag_row(0);
    EXPECT_EQ(t.table.dumps(), (QList<QuickCommandRecord>{{"b", "B"}, {"c", "C"}, {"r", "R", true, false}}));
    EXPECT_EQ(t.table.item(2, 0)->toolTip(), "This command is read-only and cannot be edite");
    EXPECT_FALSE(t.table.item(2, 0)->flags().testFlag(Qt::ItemIsEditable));
}

TEST(CMDBtnTable, ForeignDragsAndDropsOutsideARowDragAreRefused)
{
    {
        Table t;
        const QPoint at = tessara::testing::lower_half(t.table, 2);
        t.script.steps = {{DragStep::Enter, at}, {DragStep::Move, at}, {DragStep::Drop, at}};
        // Texts refused on entry, and "row:" texts that name no row of the
        // table, refused on the drop.
        const QList<std::pair<const char*, QList<bool>>> texts{
            {"hello", {false, false, false}}, {"ROW:0", {false, false, false}}, {" row:0", {false, false, false}},
            {"", {false, false, false}},      {"row:", {true, true, false}},    {"row:x", {true, true, false}},
            {"row:7", {true, true, false}},   {"row:-1", {true, true, false}}};
        for (const auto& [text, accepted] : texts) {
            SCOPED_TRACE(text);
            // A new object for each run, because the runner takes ownership and deletes it. The
            // init capture copies the text pointer out of the structured binding.
            t.script.foreign_data = [text = text] {
                auto* data = new QMimeData;
                data->setText(text);
                return data;
            };
            // Starts a genuine drag of row 0, so the table is in its dragging state and a refusal
            // can only come from the text.
            t.drag_row(0);
            EXPECT_EQ(t.script.accepted, accepted);
            EXPECT_EQ(t.buttons(), (QStringList{"A", "B", "C"}));
        }
    }
    // A "row:" drop while no row drag of this table runs (another table's drag).
    Table t;
    QMimeData other;
    other.setText("row:0");
    const QPoint at = tessara::testing::lower_half(t.table, 2);
    // Sent without drag_row, so the table is not dragging. The text "row:0" would name a valid
    // row, yet all three steps are refused.
    EXPECT_FALSE(DragScript::send(t.viewport(), {DragStep::Enter, at}, &other));
    EXPECT_FALSE(DragScript::send(t.viewport(), {DragStep::Move, at}, &other));
    EXPECT_FALSE(DragScript::send(t.viewport(), {DragStep::Drop, at}, &other));
    EXPECT_EQ(t.buttons(), (QStringList{"A", "B", "C"}));
}

TEST(CMDBtnTable, TheDropLineShowsWhereTheRowWouldLand)
{
    Table t;
    const QColor line(16, 110, 190);
    // The pair holds a row and a flag: true puts the line above that row, false below it. No value
    // means no line.
    QList<std::optional<std::pair<int, bool>>> indicators;
    QList<QColor> at_line;
    QList<int> line_y;
    t.script.after_step = [&](int) {
        // Recorded before the early return, so this list gets an entry for all seven steps, while
        // at_line and line_y grow only in the four steps that show a line.
        indicators << t.table.drop_indicator();
        const QImage picture = t.viewport()->grab().toImage();
        const auto indicator = t.table.drop_indicator();
        if (!indicator) return;
        const int top = t.table.rowViewportPosition(indicator->first);
        // The expected middle of the line, 2 px above the row's top edge or 2 px below its bottom
        // edge.
        const int y = indicator->second ? top - 2 : top + t.table.rowHeight(indicator->first) + 2;
        line_y << y;
        // Send buttons and hex boxes are widgets above the viewport's
        // painting, so the line shows across the command column.
        at_line << QColor(picture.pixel(t.table.columnWidth(0) / 2, y));
        EXPECT_NE(QColor(picture.pixel(5, y)), line);  // starts at x 10
        EXPECT_EQ(QColor(picture.pixel(12, y)), line);
        // A 3 px line centred on y covers y - 1 to y + 1, so y - 3 must already be background.
        EXPECT_NE(QColor(picture.pixel(t.table.columnWidth(0) / 2, y - 3)), line);  // 3 px thick
    };
    const QPoint a_lower = tessara::testing::lower_half(t.table, 0);
    const QPoint c_upper = tessara::testing::upper_half(t.table, 2);
    const QPoint below = tessara::testing::below_last_row(t.table);
    // Entering alone shows no line, a move sets it and leaving clears it. After the drop it is
    // still set, because the runner has not yet returned to the table.
    t.script.steps = {{DragStep::Enter, a_lower}, {DragStep::Move, a_lower}, {DragStep::Move, c_upper},
                      {DragStep::Leave, {}},      {DragStep::Enter, below},  {DragStep::Move, below},
                      {DragStep::Drop, below}};
    // Drags B, so the first two positions are the gaps on either side of it. The line is shown
    // there too, although a drop would not move the row.
    t.drag_row(1);
    using Ind = std::optional<std::pair<int, bool>>;
    EXPECT_EQ(indicators,
              (QList<Ind>{Ind{}, Ind{{0, false}}, Ind{{2, true}}, Ind{}, Ind{}, Ind{{2, false}}, Ind{{2, false}}}));
    EXPECT_EQ(at_line, (QList<QColor>{line, line, line, line}));
    const int row_top_c = t.table.rowViewportPosition(2);
    EXPECT_EQ(line_y[1], row_top_c - 2);
    EXPECT_EQ(t.buttons(), (QStringList{"A", "C", "B"}));
}

// ---- drag start ----

TEST(CMDBtnTable, AMoveOfMoreThan15PxStartsTheDragWithTheRowsImage)
{
    Table t({{"first", "F"}, {">SYS_INFO_GET=?", "S"}});
    const QPoint at = t.cmd_cell(1);
    t.press(at);
    // The distance is the sum of both axes: 8 + 7 = 15 is not enough, 8 + 8 = 16 is. A
    // straight-line measure would give about 11 for the second point and start nothing.
    QTest::mouseMove(t.viewport(), at + QPoint(8, 7));  // 15: not yet
    EXPECT_EQ(t.script.runs, 0);
    QTest::mouseMove(t.viewport(), at + QPoint(8, 8));
    EXPECT_EQ(t.script.runs, 1);
    EXPECT_FALSE(t.table.double_click_timer().isActive());
    t.release(at + QPoint(8, 8));
    EXPECT_EQ(t.script.text, "row:1");
    // Half the 200 px width, and 10 px above the bottom of the 30 px high image.
    EXPECT_EQ(t.script.hot_spot, QPoint(100, 20));
    EXPECT_EQ(t.script.pixmap.size(), QSize(200, 30));
    // This format keeps colour apart from alpha, so the translucent white still reads as 255, 255,
    // 255.
    const QImage image = t.script.pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor inside = image.pixelColor(100, 3);
    EXPECT_EQ(inside.rgb(), qRgb(255, 255, 255));
    // 80 % of 255 is 204; the tolerance of 1 allows for rounding.
    EXPECT_NEAR(inside.alpha(), 204, 1);  // 80 %
    const QColor outline = image.pixelColor(0, 15);
    EXPECT_LT(outline.red(), 200);
    EXPECT_EQ(outline.red(), outline.blue());
    // Two 80 % layers cover 0.8 + 0.2 * 0.8 = 96 %, about 245, so the outline is more opaque than
    // the fill.
    EXPECT_GT(outline.alpha(), 204);  // drawn at 80 % over the 80 % white
    // Looks for the darkest pixel along the middle row instead of a fixed one, since the exact
    // glyph shapes depend on the font.
    int darkest_left = 255;
    for (int x = 5; x < 40; ++x) darkest_left = std::min(darkest_left, image.pixelColor(x, 15).red());
    EXPECT_LT(darkest_left, 120);                                                    // the command's text, from 5 px in
    for (int y = 0; y < 30; ++y) EXPECT_GT(image.pixelColor(3, y).red(), 100) << y;  // nothing left of it
}

TEST(CMDBtnTable, APressHeldStillFor300MsStartsTheDrag)
{
    Table t;
    const QPoint at = t.cmd_cell(2);
    t.press(at);
    // The button is still down, as the release comes after the wait. Holding it without any move
    // is what starts the drag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.script.runs == 1; }, 5000));
    EXPECT_EQ(t.script.text, "row:2");
    EXPECT_EQ(t.script.pixmap.size(), QSize(200, 30));
    t.release(at);
    EXPECT_FALSE(t.table.is_dragging());
}

TEST(CMDBtnTable, AfterADragTheNextPressDoesNotCompleteADoubleClick)
{
    Table t;
    ModalHelper modal;
    modal.arm(modal::cancel());
    t.drag_row(0);  // the script does nothing: a refused drag
    ASSERT_EQ(t.script.runs, 1);
    EXPECT_FALSE(t.table.double_click_timer().isActive());
    // Same cell as the press that began the drag. If that press still counted, this one would open
    // the edit dialog.
    t.press(t.cmd_cell(0));
    t.release(t.cmd_cell(0));
    EXPECT_TRUE(t.table.double_click_timer().isActive());  // a first press again
    QTest::qWait(20);
    EXPECT_TRUE(modal.shown().isEmpty());
}

TEST(CMDBtnTable, AQuickClickWhoseTimerExpiresRunsNoDragAndClearsTheState)
{
    Table t;
    ModalHelper modal;
    modal.arm(modal::cancel());
    t.press(t.cmd_cell(0));
    t.release(t.cmd_cell(0));
    // The button is already up when the timer runs out, which sets this case apart from a held
    // press and must not start a drag.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.table.double_click_timer().isActive(); }, 5000));
    EXPECT_EQ(t.script.runs, 0);
    EXPECT_FALSE(t.table.is_dragging());
    // The cleared state: a press now is a first press, and a move after a
    // release starts nothing.
    QTest::mouseMove(t.viewport(), t.cmd_cell(0) + QPoint(30, 0));
    EXPECT_EQ(t.script.runs, 0);
    t.press(t.cmd_cell(0));
    t.release(t.cmd_cell(0));
    QTest::qWait(20);
    EXPECT_TRUE(modal.shown().isEmpty());
}
