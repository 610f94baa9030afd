/*
 * Checks how A2DPCodecTable holds, orders, edits and compares its codec rows, by driving the
 * widget itself and the dialogs it opens. SetUp loads the default rows, and that load also takes
 * the snapshot which is_order_changed() and get_diff_data() compare the present rows with. The
 * tests then change rows by moves, sorts, set_row_data(), ticks or clicks, and read the outcome
 * from dumps(), the cells, the selection or the signals. update_original_data() makes the present
 * rows the new snapshot. Where a click opens a dialog, the answer is armed in ModalHelper first,
 * since the checks after the click expect the dialog to have been dealt with.
 */
#include "components/a2dp_codec_table.h"
#include "cores/constants.h"
#include "dialog/base_codec_dialog.h"
#include "modal_helper.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "qtry_gtest.h"
#include <memory>

using namespace tessara;
using tessara::testing::ModalHelper;

namespace {

using Options = QList<QPair<QString, bool>>;

// gtest builds a new fixture for each test, so moves, ticks and a renewed snapshot in one test do
// not reach the next.
class CodecTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table = std::make_unique<A2DPCodecTable>();
        // A set size gives the column widths and the visible rows a known start; tests that depend
        // on the geometry resize again.
        table->resize(700, 400);
        table->loads(ZoltenA2DPDefaultCodec());
    }

    // The order is read through dumps(), so it is the order the table reports, not the one a test
    // asked for.
    QStringList names() const
    {
        QStringList out;
        for (const CodecTypeDict& row : table->dumps()) {
            out.append(row.name);
        }
        return out;
    }

    // The text as the cell shows it, separators included. dumps() gives the options as a list and
    // cannot tell "48kHz,96kHz" from "48kHz, 96kHz", which several tests use to see whether a row
    // was rewritten.
    QString description_text(int row) const { return table->item(row, 2)->text(); }
    // Both casts give null when the cell holds no widget of that type, and the callers use the
    // result unchecked, so the row must exist. Fetch the widget again after a load or a renewed
    // snapshot, because those replace it.
    _TableCheckBox* check(int row) const { return qobject_cast<_TableCheckBox*>(table->cellWidget(row, 0)); }
    QPushButton* edit(int row) const { return qobject_cast<QPushButton*>(table->cellWidget(row, 3)); }

    std::unique_ptr<A2DPCodecTable> table;
};

// Searches the dialog's whole child tree and returns the first button whose text matches exactly,
// or null when there is none.
QPushButton* dialog_button(QDialog* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

// The names in the order ZoltenA2DPDefaultCodec() loads them. Row numbers in the tests lean on it:
// 0 is LHDC, 1 LDAC, 5 AAC and 6 SBC.
const QStringList kDefaultOrder = {"LHDC", "LDAC", "aptX HD", "aptX Adaptive", "aptX", "AAC", "SBC"};

}  // namespace

TEST_F(CodecTableTest, DefaultZoltenTable)
{
    EXPECT_EQ(table->windowTitle(), QStringLiteral("A2DPCodeTable"));
    ASSERT_EQ(table->rowCount(), 7);
    EXPECT_EQ(names(), kDefaultOrder);
    for (int row = 0; row < 7; ++row) {
        // SBC in the last row is the one codec ticked by default, so later tests can tell by the
        // tick whether a row's state travelled with its codec.
        EXPECT_EQ(check(row)->isChecked(), row == 6) << row;
        EXPECT_EQ(edit(row)->text(), QStringLiteral("Edit"));
        EXPECT_NE(qobject_cast<_TableButton*>(edit(row)), nullptr);
        // The height is also what the last test builds its window size from.
        EXPECT_EQ(table->rowHeight(row), 40);
    }
    EXPECT_EQ(description_text(6), QStringLiteral("16kHz,32kHz,44.1kHz,48kHz,Joint Stereo,Stereo,Dual Channel,Mono"));
    EXPECT_EQ(description_text(0), QStringLiteral("48kHz,96kHz,400kbps"));
    // Straight after a load the rows and the snapshot are equal, which is why no order change and
    // no changed row is reported below.
    EXPECT_EQ(table->dumps(), ZoltenA2DPDefaultCodec());
    EXPECT_EQ(table->get_data(), ZoltenA2DPDefaultCodec());
    EXPECT_FALSE(table->is_order_changed());
    EXPECT_TRUE(table->get_diff_data().isEmpty());

    QStringList headers;
    for (int c = 0; c < 4; ++c) {
        headers.append(table->horizontalHeaderItem(c)->text());
    }
    EXPECT_EQ(headers, (QStringList{"", "Name", "Description", "Settings"}));
    EXPECT_EQ(table->columnWidth(0), 35);
    EXPECT_EQ(table->columnWidth(3), 70);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(2), QHeaderView::Stretch);
    EXPECT_FALSE(table->verticalHeader()->isVisible());
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(check(0)->check_box()->size(), QSize(20, 20));

    // After one move the two moved rows show ", ".
    table->selectRow(6);
    // SBC goes from row 6 to row 5 and AAC drops to row 6. Those two rows are written anew with ",
    // " between the options, while row 4 keeps the "," it was loaded with.
    table->move_selected_item_up();
    EXPECT_EQ(description_text(5),
              QStringLiteral("16kHz, 32kHz, 44.1kHz, 48kHz, Joint Stereo, Stereo, Dual Channel, Mono"));
    EXPECT_EQ(description_text(6), QStringLiteral("44.1kHz, 48kHz"));
    EXPECT_EQ(description_text(4), QStringLiteral("44.1kHz,48kHz"));
}

TEST_F(CodecTableTest, MovesAtTheBoundsAndInTheMiddle)
{
    struct Case {
        int selected;
        bool up;
        int swapped;  // upper row of the swapped pair; -1 when nothing changes
        // The row that is current after the move: the selection follows the moved codec, or stays
        // put at a bound.
        int now_selected;
    };
    // For example {3, true, 2, 2}: row 3 moved up swaps rows 2 and 3 and leaves row 2 selected.
    // Row 0 up and row 6 down have no neighbour to swap with, so the order and the selection stay.
    const Case cases[] = {
        {0, true, -1, 0}, {6, false, -1, 6}, {3, true, 2, 2}, {3, false, 3, 4}, {1, true, 0, 0}, {5, false, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.selected << (c.up ? " up" : " down"));
        // Loaded again for each case, since the expected order is worked out from the default one
        // and not from the case before.
        table->loads(ZoltenA2DPDefaultCodec());
        table->selectRow(c.selected);
        c.up ? table->move_selected_item_up() : table->move_selected_item_down();
        QStringList want = kDefaultOrder;
        if (c.swapped >= 0) {
            want.swapItemsAt(c.swapped, c.swapped + 1);
        }
        EXPECT_EQ(names(), want);
        EXPECT_EQ(table->currentRow(), c.now_selected);
        EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);
        EXPECT_EQ(table->get_data(), ZoltenA2DPDefaultCodec());  // the snapshot stays
    }
    // With no current row nothing moves.
    table->loads(ZoltenA2DPDefaultCodec());
    // Index -1 leaves the table with no current row, so both moves below have nothing to act on.
    table->setCurrentCell(-1, -1);
    table->move_selected_item_up();
    table->move_selected_item_down();
    EXPECT_EQ(names(), kDefaultOrder);
    // The middle row of three, moved up, swaps the first two and selects the first.
    table->loads({{true, "SBC", {"48kHz"}}, {false, "AAC", {"48kHz"}}, {true, "aptX", {"48kHz"}}});
    table->selectRow(1);
    table->move_selected_item_up();
    EXPECT_EQ(names(), (QStringList{"AAC", "SBC", "aptX"}));
    EXPECT_EQ(table->currentRow(), 0);
    // The tick moves with its codec: SBC was ticked in row 0 and is still ticked in row 1, and AAC
    // brings its empty box to row 0.
    EXPECT_FALSE(check(0)->isChecked());
    EXPECT_TRUE(check(1)->isChecked());
}

TEST_F(CodecTableTest, OrderChangeAndItsUndoing)
{
    table->selectRow(2);
    table->move_selected_item_down();
    EXPECT_TRUE(table->is_order_changed());
    EXPECT_TRUE(table->get_diff_data().isEmpty());  // a move changes no row's options
    // The codec now sits in row 3 and is still the current row, so moving up without selecting
    // again puts the order back.
    table->move_selected_item_up();
    EXPECT_FALSE(table->is_order_changed());
    EXPECT_TRUE(table->get_diff_data().isEmpty());
    // Another row count is an order change too.
    table->removeRow(6);
    // Six rows against seven in the snapshot.
    EXPECT_TRUE(table->is_order_changed());
}

TEST_F(CodecTableTest, ChangedRows)
{
    // SBC unticked: the enable state alone.
    check(6)->setChecked(false);
    // When the tick alone differs, the entry carries an empty option list; the options are listed
    // just when they have changed.
    EXPECT_EQ(table->get_diff_data(), (QList<DiffTypeDict>{{false, "SBC", {}}}));
    check(6)->setChecked(true);
    EXPECT_TRUE(table->get_diff_data().isEmpty());

    // AAC edited to 48 kHz alone: every option in the dialog's order.
    table->set_row_data(5, {false, "AAC", {"48kHz"}});
    // The snapshot has AAC with 48kHz and 44.1kHz. Dropping one yields both options with their
    // flags, not the dropped one alone.
    EXPECT_EQ(table->get_diff_data(),
              (QList<DiffTypeDict>{{false, "AAC", Options{{"48kHz", true}, {"44.1kHz", false}}}}));
    // AAC's options in another order: no change.
    table->set_row_data(5, {false, "AAC", {"48kHz", "44.1kHz"}});
    // Options are compared as a set, so writing them in another order is not a change.
    EXPECT_TRUE(table->get_diff_data().isEmpty());

    // Both kinds at once, listed in row order; LDAC ticked and moved still counts.
    table->set_row_data(1, {true, "LDAC", {"96kHz", "990kbps"}});
    check(6)->setChecked(false);
    // LDAC goes from row 1 to row 0, where the snapshot has LHDC. Two entries and not three show
    // that rows are matched to the snapshot by name: LHDC, pushed to row 1, is not reported.
    table->selectRow(1);
    table->move_selected_item_up();
    const QList<DiffTypeDict> diff = table->get_diff_data();
    ASSERT_EQ(diff.size(), 2);
    EXPECT_EQ(
        diff[0],
        (DiffTypeDict{
            true, "LDAC",
            Options{{"96kHz", true}, {"48kHz", false}, {"990kbps", true}, {"660kbps", false}, {"330kbps", false}}}));
    // SBC follows LDAC because it lies in row 6, and its option list is empty since its tick alone
    // changed.
    EXPECT_EQ(diff[1], (DiffTypeDict{false, "SBC", {}}));

    // The snapshot renewed: nothing has changed any more.
    table->update_original_data();
    EXPECT_TRUE(table->get_diff_data().isEmpty());
    EXPECT_FALSE(table->is_order_changed());
}

TEST_F(CodecTableTest, ChangedRowsWhenTheCodecsDifferFromTheSnapshot)
{
    // aptX LL takes the place of LHDC, so the table and the snapshot no longer name the same
    // codecs. Rows are then not compared one by one: all seven are reported with their full
    // options, AAC in row 5 among them though nobody touched it.
    table->set_row_data(0, {true, "aptX LL", {"16kHz"}});
    const QList<DiffTypeDict> diff = table->get_diff_data();
    ASSERT_EQ(diff.size(), 7);
    EXPECT_EQ(diff[0], (DiffTypeDict{true, "aptX LL", Options{{"16kHz", true}, {"48kHz", false}}}));
    EXPECT_EQ(diff[5], (DiffTypeDict{false, "AAC", Options{{"48kHz", true}, {"44.1kHz", true}}}));
}

TEST_F(CodecTableTest, FullRowData)
{
    // The order here is the codec's own option order, not that of the cell: the cell starts with
    // 16kHz, this list with 48kHz.
    EXPECT_EQ(table->get_row_full_data(6), (DiffTypeDict{true, "SBC",
                                                         Options{{"48kHz", true},
                                                                 {"44.1kHz", true},
                                                                 {"32kHz", true},
                                                                 {"16kHz", true},
                                                                 {"Joint Stereo", true},
                                                                 {"Stereo", true},
                                                                 {"Dual Channel", true},
                                                                 {"Mono", true}}}));
    // LHDC is loaded with 48kHz, 96kHz and 400kbps, so those three of its five options come out
    // true and the two other bit rates false.
    EXPECT_EQ(
        table->get_row_full_data(0),
        (DiffTypeDict{
            false, "LHDC",
            Options{{"96kHz", true}, {"48kHz", true}, {"900kbps", false}, {"500kbps", false}, {"400kbps", true}}}));
    table->set_row_data(0, {true, "Opus", {"48kHz"}});
    // A name with no known options gives an empty list even though the row itself holds 48kHz; the
    // name and the tick are still returned.
    EXPECT_EQ(table->get_row_full_data(0), (DiffTypeDict{true, "Opus", {}}));
    // A row past the end gives a default entry instead of failing.
    EXPECT_EQ(table->get_row_full_data(9), (DiffTypeDict{}));
}

TEST_F(CodecTableTest, SortByName)
{
    // These spellings differ from the table's in case and in "_" for a space, and still find their
    // rows.
    table->sort_by_name({"SBC", "AAC", "APTX", "APTX_ADAPTIVE", "APTX_HD", "LDAC", "LHDC"});
    EXPECT_EQ(names(), (QStringList{"SBC", "AAC", "aptX", "aptX Adaptive", "aptX HD", "LDAC", "LHDC"}));
    // The ticks travel with the codecs in a sort as in a move: SBC arrives in row 0 ticked, LHDC
    // in row 6 unticked.
    EXPECT_TRUE(check(0)->isChecked());
    EXPECT_FALSE(check(6)->isChecked());
    EXPECT_EQ(description_text(0),
              QStringLiteral("16kHz, 32kHz, 44.1kHz, 48kHz, Joint Stereo, Stereo, Dual Channel, Mono"));
    EXPECT_TRUE(table->is_order_changed());

    // Two codecs left out stay at the bottom in their old order; names in
    // any spelling, duplicates counted at their first place.
    table->loads(ZoltenA2DPDefaultCodec());
    // "sbc" takes place 0, so the later "SBC" is passed over and aptX Adaptive follows LHDC
    // directly. LDAC and aptX are not named and come last, LDAC first as it was before.
    table->sort_by_name({"sbc", "aptX HD", "AAC", "LHDC", "SBC", "aptx adaptive"});
    EXPECT_EQ(names(), (QStringList{"SBC", "aptX HD", "AAC", "LHDC", "aptX Adaptive", "LDAC", "aptX"}));

    // An empty list, or an empty table, changes nothing.
    table->loads(ZoltenA2DPDefaultCodec());
    table->sort_by_name({});
    EXPECT_EQ(names(), kDefaultOrder);
    // The "," without a space shows that the rows were left alone and not written again in the
    // same order.
    EXPECT_EQ(description_text(0), QStringLiteral("48kHz,96kHz,400kbps"));
    A2DPCodecTable empty;
    empty.sort_by_name({"SBC"});
    EXPECT_EQ(empty.rowCount(), 0);
}

TEST_F(CodecTableTest, RowIndexByName)
{
    // The same loose matching as in a sort, yet on the whole name: "aptx" finds aptX in row 4, not
    // aptX HD in row 2. An unknown or empty name gives -1.
    EXPECT_EQ(table->get_row_index_by_name("APTX HD"), 2);
    EXPECT_EQ(table->get_row_index_by_name("APTX_ADAPTIVE"), 3);
    EXPECT_EQ(table->get_row_index_by_name("aptx"), 4);
    EXPECT_EQ(table->get_row_index_by_name("SBC"), 6);
    EXPECT_EQ(table->get_row_index_by_name("Opus"), -1);
    EXPECT_EQ(table->get_row_index_by_name(""), -1);
}

TEST_F(CodecTableTest, RowEnabledFromAClickAndFromAWrite)
{
    table->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
    QStringList seen;
    // The slot reads the row's name while the signal is being sent, so the recorded text also
    // proves that the row already holds its new codec by then. A bool passed to arg() prints as 1
    // or 0.
    QObject::connect(table.get(), &A2DPCodecTable::row_enabled, table.get(), [&](int row, bool enabled) {
        seen.append(QStringLiteral("%1 %2 %3").arg(row).arg(enabled).arg(table->get_row_data(row).name));
    });
    QCheckBox* box = check(5)->check_box();
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_EQ(seen, (QStringList{"5 1 AAC"}));
    // A write that brings a codec with another state into the row names it.
    seen.clear();
    table->set_row_data(6, {false, "LDAC", {"48kHz"}});
    // SBC in row 6 was ticked and the written LDAC is not, so the state of the row flips and the
    // signal goes out once.
    EXPECT_EQ(seen, (QStringList{"6 0 LDAC"}));
    // A sort reports each row whose state flips, with the codec it now shows.
    table->loads(ZoltenA2DPDefaultCodec());
    seen.clear();
    table->sort_by_name({"SBC"});
    // SBC moves to row 0 and the six others shift down by one. Rows 1 to 5 were unticked and stay
    // so, hence silent; row 0 turns on with SBC and row 6 turns off, now showing AAC.
    EXPECT_EQ(seen, (QStringList{"0 1 SBC", "6 0 AAC"}));
    // Building rows notifies nobody.
    seen.clear();
    table->loads(ZirelA2DPCodec());
    table->update_original_data();
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(CodecTableTest, WidthRule)
{
    const QFontMetrics metrics = table->fontMetrics();
    // The name column must fit the longest default name plus 20 pixels, and is never narrower than
    // 100.
    const int need = std::max(metrics.horizontalAdvance(QStringLiteral("aptX Adaptive")) + 20, 100);
    for (const int width : {1200, 400}) {
        SCOPED_TRACE(width);
        table->resize(width, 400);
        table->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
        // 35 and 70 are the widths of the first and last columns. At 1200 this leaves 1045, and 30
        // percent of it, rounded down, is 313; at 400 it leaves 245 and gives 73, below the
        // minimum of 100.
        const int available = width - 35 - 70 - 50;
        const int want = std::max(need, static_cast<int>(std::floor(0.3 * available)));
        // Polls while events are processed, so a width that is set shortly after the resize also
        // passes.
        QTRY_COMPARE(table->columnWidth(1), want);
    }
    EXPECT_EQ(table->columnWidth(1), need);  // at 400 the need wins
    // The rule runs after loads, and leaves an empty table alone.
    table->setColumnWidth(1, 55);
    table->loads({{true, "A name much longer than any codec has", {}}});
    EXPECT_EQ(table->columnWidth(1),
              std::max(metrics.horizontalAdvance(QStringLiteral("A name much longer than any codec has")) + 20,
                       static_cast<int>(std::floor(0.3 * (400 - 155)))));
    table->loads({});
    table->setColumnWidth(1, 55);
    table->resize(900, 400);
    // Lets the event loop run before the check, so that a late width change would show up; 55 must
    // survive although the window grew to 900.
    QTest::qWait(20);
    EXPECT_EQ(table->columnWidth(1), 55);
}

TEST_F(CodecTableTest, EditThroughTheModalDialog)
{
    table->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
    QSignalSpy edits(table.get(), &A2DPCodecTable::edit_btn_clicked);
    ModalHelper modal;
    QString seen_loaded;
    // A check box takes clicks just on its indicator and label, so the click lands 8 pixels from
    // the left edge and not in the middle of a possibly much wider widget.
    const auto tick = [](_BaseCodecDialog* dialog, const QString& option) {
        QAbstractButton* box = dialog->control(option);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    };
    modal.arm([&](QWidget* window) {
        auto* dialog = qobject_cast<_BaseCodecDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        // Taken before the tick, so it records what the table handed to the dialog; the check
        // after the click expects both AAC options.
        seen_loaded = dialog->dumps();
        tick(dialog, QStringLiteral("44.1kHz"));
        QTest::mouseClick(dialog_button(dialog, QStringLiteral("OK")), Qt::LeftButton);
    });
    QTest::mouseClick(edit(5), Qt::LeftButton);
    ASSERT_EQ(modal.seen().size(), 1);
    EXPECT_EQ(modal.seen().at(0).class_name, QStringLiteral("tessara::_AAC_Dialog"));
    EXPECT_EQ(modal.seen().at(0).title, QStringLiteral("AAC Settings"));
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).toInt(), 5);
    EXPECT_EQ(seen_loaded, QStringLiteral("48kHz,44.1kHz"));
    // 44.1kHz was on, so the click turned it off; OK writes back what remains, and the row keeps
    // its unticked state.
    EXPECT_EQ(table->get_row_data(5), (CodecTypeDict{false, "AAC", {"48kHz"}}));
    // The dialog opened from within the button's own click, and the button must not stay drawn as
    // pressed afterwards.
    EXPECT_FALSE(edit(5)->isDown());

    // Cancelled: the row stays.
    modal.arm([&](QWidget* window) {
        auto* dialog = qobject_cast<_BaseCodecDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        // SBC starts with every option on, so this turns Mono off in the dialog. Cancel must throw
        // that away, or the comparison with the default row fails.
        tick(dialog, QStringLiteral("Mono"));
        QTest::mouseClick(dialog_button(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
    });
    QTest::mouseClick(edit(6), Qt::LeftButton);
    ASSERT_EQ(modal.seen().size(), 2);
    EXPECT_EQ(modal.seen().at(1).class_name, QStringLiteral("tessara::_SBC_Dialog"));
    EXPECT_EQ(table->get_row_data(6), ZoltenA2DPDefaultCodec().at(6));

    // Everything unticked: a row with no options; the enable state read
    // before the dialog opened is kept.
    modal.arm([](QWidget* window) {
        auto* dialog = qobject_cast<_BaseCodecDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        // An empty load clears every option, which is shorter than unticking all eight by hand.
        dialog->loads({});
        QTest::mouseClick(dialog_button(dialog, QStringLiteral("OK")), Qt::LeftButton);
    });
    QTest::mouseClick(edit(6), Qt::LeftButton);
    EXPECT_EQ(table->get_row_data(6), (CodecTypeDict{true, "SBC", {}}));
    EXPECT_EQ(table->item(6, 2)->text(), QString());
    EXPECT_EQ(modal.pending(), 0);
}

TEST_F(CodecTableTest, RowsRebuiltWhileTheDialogIsOpen)
{
    // The window may reload the table from inside the dialog's event loop:
    // the clicked button goes away under its own click.
    table->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
    ModalHelper modal;
    // A QPointer turns null once the button is destroyed, which lets the test look at it after the
    // rebuild without touching freed memory.
    QPointer<QPushButton> clicked = edit(5);
    modal.arm([&](QWidget* window) {
        table->loads(ZirelA2DPCodec());
        // Carries out pending deleteLater() calls at once, so the clicked button can be gone while
        // its click is still being handled; without this the deletion might wait until the click
        // is over.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::mouseClick(dialog_button(qobject_cast<QDialog*>(window), QStringLiteral("OK")), Qt::LeftButton);
    });
    QTest::mouseClick(clicked, Qt::LeftButton);
    ASSERT_TRUE(modal.wait_answered(1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(clicked.isNull());
    // The edit began in row 5 and the reloaded table has four rows, so the dialog's OK must
    // neither add a row nor fail.
    EXPECT_EQ(table->rowCount(), 4);
}

TEST_F(CodecTableTest, RowsOutsideTheTableAndCompaction)
{
    EXPECT_EQ(table->get_row_data(7), CodecTypeDict{});
    EXPECT_EQ(table->get_row_data(-1), CodecTypeDict{});
    // Writing to a row outside the table is ignored; it does not append.
    table->set_row_data(7, {true, "X", {}});
    table->set_row_data(-1, {true, "X", {}});
    EXPECT_EQ(table->rowCount(), 7);
    // In turn: source below the range, target past the end, a row with itself, source past the
    // end. Each must leave the table untouched.
    for (const auto& [source, target] : {std::pair{-1, 2}, {2, 7}, {3, 3}, {7, 0}}) {
        table->exchange_item_with_index(source, target);
    }
    EXPECT_EQ(names(), kDefaultOrder);
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("48kHz,96kHz,400kbps"));  // nothing rewritten

    table->exchange_item_with_index(0, 6);
    EXPECT_EQ(names(), (QStringList{"SBC", "LDAC", "aptX HD", "aptX Adaptive", "aptX", "AAC", "LHDC"}));
    // The current row becomes the target, here 6, where LHDC now lies.
    EXPECT_EQ(table->currentRow(), 6);

    // A blank name goes to the end at the next compaction, not at a move.
    table->set_row_data(1, {false, "  ", {}});
    table->selectRow(1);
    table->move_selected_item_down();
    EXPECT_EQ(table->get_row_data(2).name, QStringLiteral("  "));
    // After the move the blank row lies in row 2. Swapping rows 0 and 3 brings SBC to row 3, then
    // the blank row is taken to the end and SBC slides up to row 2.
    table->exchange_item_with_index(0, 3);
    EXPECT_EQ(names(), (QStringList{"aptX Adaptive", "aptX HD", "SBC", "aptX", "AAC", "LHDC", "  "}));
    // The current row stays at the target's number even though compaction moved the codecs: row 3
    // now holds aptX, not SBC.
    EXPECT_EQ(table->currentRow(), 3);
}

TEST_F(CodecTableTest, RenewedSnapshotRebuildsTheRows)
{
    // Row 0 is not moved or ticked here, so if its check box goes away, the renewal rebuilt the
    // whole table and not just the changed rows.
    QPointer<QWidget> old_check = check(0);
    table->selectRow(6);
    table->move_selected_item_up();
    check(5)->setChecked(false);
    table->update_original_data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old_check.isNull());
    EXPECT_EQ(table->get_data(), table->dumps());
    // SBC was moved to row 5 and unticked there, so the new snapshot has it with its options
    // unchanged and its tick off.
    EXPECT_EQ(table->get_data().at(5), (CodecTypeDict{false, "SBC", ZoltenA2DPDefaultCodec().at(6).description}));
    // The options of the untouched row 0 came with "," from the load; the ", " shows that it was
    // written again.
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("48kHz, 96kHz, 400kbps"));
    EXPECT_FALSE(table->is_order_changed());
}

TEST_F(CodecTableTest, APressThatScrollsThePartlyHiddenRowIntoViewStillClicks)
{
    // Six rows and a half: the last row's button is partly below the view.
    table->resize(700, table->horizontalHeader()->sizeHint().height() + 2 * table->frameWidth() + 6 * 40 + 20);
    table->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
    QSignalSpy edits(table.get(), &A2DPCodecTable::edit_btn_clicked);
    ModalHelper modal;

    // Pressed on its visible part, the button takes the focus and the view
    // scrolls its row into view: the button moves from under the pointer,
    // which then leaves it.  Released where it was pressed, it is a click.
    const auto press_on_the_hidden_row = [&] {
        QPushButton* button = edit(6);
        // The press point is 4 pixels above the lower edge of the view, turned into the button's
        // coordinates. About 20 of the last row's 40 pixels are visible, so the middle of the
        // button would be too close to the edge of what can be seen.
        const QPoint press(button->width() / 2,
                           button->mapFrom(table->viewport(), QPoint(0, table->viewport()->height() - 4)).y());
        EXPECT_TRUE(button->rect().contains(press));
        // Kept as a screen position before the press, because the press moves the button and a
        // point in its own coordinates would move along with it.
        const QPoint global = button->mapToGlobal(press);
        QTest::mousePress(button, Qt::LeftButton, {}, press);
        EXPECT_GT(table->verticalScrollBar()->value(), 0);
        EXPECT_FALSE(button->rect().contains(button->mapFromGlobal(global)));
        // Sent by hand to stand for the pointer no longer being over the button; QTest's press
        // goes to the widget without moving a pointer off it.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        EXPECT_FALSE(button->isDown());  // the pressed look goes with the pointer
        return std::pair{button, global};
    };
    auto [button, global] = press_on_the_hidden_row();
    // Armed before the release, since it is the release that makes the click and opens the dialog.
    modal.arm(tessara::testing::modal::cancel());
    // The old screen point now maps to a place outside the button. It still counts as a click, as
    // the pointer itself never moved.
    QTest::mouseRelease(button, Qt::LeftButton, {}, button->mapFromGlobal(global));
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(edits.at(0).at(0).toInt(), 6);
    EXPECT_EQ(modal.seen().size(), 1);

    // Dragged away from the button before the release: no click.
    table->loads(ZoltenA2DPDefaultCodec());  // new buttons, none with the focus
    table->setCurrentCell(0, 1);
    // Back to the top, so that the last row is partly hidden again and the scroll check in the
    // lambda means something.
    table->verticalScrollBar()->setValue(0);
    table->activateWindow();
    // Focus is what makes the view scroll, and a widget takes it in the active window, so the
    // table must be active again after the dialog.
    ASSERT_TRUE(QTest::qWaitForWindowActive(table.get()));
    auto [dragged, start] = press_on_the_hidden_row();
    // 60 pixels below the press on the screen: here the pointer has really moved, unlike in the
    // first half.
    const QPoint away = dragged->mapFromGlobal(start) + QPoint(0, 60);
    QTest::mouseMove(dragged, away);
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, away);
    // Still the one click from the first half.
    EXPECT_EQ(edits.count(), 1);
    EXPECT_EQ(modal.pending(), 0);
}
