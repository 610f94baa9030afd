// The connection-settings window and the Class of Device picker at their
// opening sizes with the fonts this system has: every picker entry shows
// whole, and every default codec row shows in the table.

#include "components/a2dp_codec_table.h"
#include "cores/constants.h"
#include "dialog/device_class_widget.h"
#include "views/connect_setting_view.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QScrollBar>
#include <QTest>

namespace tessara {
namespace {

TEST(ConnectSettingLayout, EveryPickerEntryShowsWholeAtTheOpeningSize)
{
    DeviceClassWidget picker;
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.size(), QSize(569, 373));
    QListWidget* majors = picker.get_second_level_listwidget();
    for (int major = 0; major < majors->count(); ++major) {
        majors->setCurrentRow(major);
        QCoreApplication::processEvents();
        for (QListWidget* list : {picker.get_first_level_listwidget(), majors, picker.get_third_level_listwidget()}) {
            // A list wider than its view would scroll sideways.
            EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0)
                << majors->item(major)->text().toStdString() << ": " << list->objectName().toStdString();
        }
    }
}

TEST(ConnectSettingLayout, EveryDefaultCodecRowShowsAtTheOpeningSize)
{
    ConnectSettingView view;
    A2DPCodecTable* table = view.get_a2dp_table_widget();
    table->loads(ZoltenA2DPDefaultCodec());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.size(), QSize(885, 776));
    ASSERT_EQ(table->rowCount(), 7);
    for (int row = 0; row < table->rowCount(); ++row) {
        EXPECT_LE(table->rowViewportPosition(row) + table->rowHeight(row), table->viewport()->height())
            << table->get_row_data(row).name.toStdString();
    }
    EXPECT_EQ(table->verticalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace tessara
