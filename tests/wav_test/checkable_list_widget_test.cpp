// The capture channel list: ticks by row, the lists of ticked and unticked
// rows, and the context menu's Check All / Uncheck All.
#include "components/checkable_list_widget.h"
#include "modal_helper.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tessara::test {
namespace {

using tessara::testing::ModalHelper;
namespace modal = tessara::testing::modal;

// Gives each test a fresh three-row list in which only row 1 is ticked, the state from which the
// expected row numbers follow. The tests change ticks through the widget's own calls, an item's
// check state or the context menu, then compare the row lists and, in two of them, the
// item_checked signals a QSignalSpy recorded. Those spies are created after the constructor has
// filled the list, so they count only later changes.
class CheckableListTest : public ::testing::Test {
protected:
    CheckableListTest()
    {
        list.add_item(QStringLiteral("Channel 1"));
        list.add_item(QStringLiteral("Channel 2"), true);
        list.add_item(QStringLiteral("Channel 3"));
    }
    CheckableListWidget list;
};

TEST_F(CheckableListTest, ItemsAreUserCheckableAndListedByState)
{
    EXPECT_TRUE(list.item(0)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_EQ(list.dragDropMode(), QAbstractItemView::NoDragDrop);
    EXPECT_EQ(list.contextMenuPolicy(), Qt::CustomContextMenu);
    // Rows count from 0, so "Channel 2" is row 1.
    EXPECT_EQ(list.get_checked_items(), QList<int>({1}));
    EXPECT_EQ(list.get_unchecked_items(), QList<int>({0, 2}));
    EXPECT_EQ(list.get_checked_texts(), QStringList({"Channel 2"}));
    const QMap<int, bool> all{{0, false}, {1, true}, {2, false}};
    EXPECT_EQ(list.get_all_items(), all);
}

TEST_F(CheckableListTest, RowsOutsideTheListAreIgnoredWithoutANotice)
{
    QSignalSpy spy(&list, &CheckableListWidget::item_checked);
    // Valid rows are 0 to 2: -1 lies just below them and 3 is the first past the end.
    for (int row : {-1, 3, 100}) {
        list.check_by_index(row);
        list.uncheck_by_index(row);
        list.set_item_checked(row, true);
    }
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(list.get_checked_items(), QList<int>({1}));

    // Valid rows do signal, once per change with the row and its new state, so the zero count
    // above is not just a silent spy.
    list.check_by_index(2);
    list.uncheck_by_index(1);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0), QVariantList({2, true}));
    EXPECT_EQ(spy.at(1), QVariantList({1, false}));
    EXPECT_EQ(list.get_checked_texts(), QStringList({"Channel 3"}));
}

TEST_F(CheckableListTest, APartlyTickedItemIsInNeitherList)
{
    list.item(0)->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(list.get_checked_items(), QList<int>({1}));
    EXPECT_EQ(list.get_unchecked_items(), QList<int>({2}));
    // The map has one bool per row, so a partial tick reads as false although get_unchecked_items
    // leaves the row out.
    EXPECT_FALSE(list.get_all_items().value(0));
}

TEST_F(CheckableListTest, TheContextMenuTicksOrUnticksEveryItemOncePerChange)
{
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QSignalSpy spy(&list, &CheckableListWidget::item_checked);
    ModalHelper helper;
    // Arm the helper before emitting: the checks that follow expect the menu to be already dealt
    // with when the emit returns.
    helper.arm(modal::trigger(QStringLiteral("Check All")));
    emit list.customContextMenuRequested(QPoint(5, 5));
    ASSERT_EQ(helper.seen().size(), 1);
    EXPECT_EQ(helper.seen().at(0).actions, QStringList({"Check All", "Uncheck All"}));
    // Rows 0 and 2 changed; row 1 was ticked already.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0), QVariantList({0, true}));
    EXPECT_EQ(spy.at(1), QVariantList({2, true}));
    EXPECT_EQ(list.get_checked_items(), QList<int>({0, 1, 2}));

    helper.arm(modal::cancel());
    emit list.customContextMenuRequested(QPoint(5, 5));
    // The spy is never cleared, so a cancelled menu leaves the count at 2.
    EXPECT_EQ(spy.count(), 2);

    helper.arm(modal::trigger(QStringLiteral("Uncheck All")));
    emit list.customContextMenuRequested(QPoint(5, 5));
    // All three rows were ticked, so each one changes: 2 + 3 = 5.
    EXPECT_EQ(spy.count(), 5);
    EXPECT_TRUE(list.get_checked_items().isEmpty());
}

}  // namespace
}  // namespace tessara::test
