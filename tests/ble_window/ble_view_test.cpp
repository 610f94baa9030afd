// The BLE tool window as its form builds it: title, size, docks, the named
// widgets behind the getters, toggle texts and the busy state.

#include "components/search_blue_table/search_ble_blue_table.h"
#include "dialog/component/client_broadcast_listwidget.h"
#include "dialog/component/server_broadcast_listwidget.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "views/ble_view.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"
#include "widgets/toggle_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

#include "qtry_gtest.h"
#include <gtest/gtest.h>

namespace tessara::test {
namespace {

// Each test builds its own BLEView with no presenter behind it and reads it back through the
// getters and by object name, so the form's names, texts, ranges and sizes are pinned. Tests that
// depend on layout or painting show the window and wait until it is exposed, because sizes and
// pictures mean little before that. The busy state does not go through the view: it is sent over
// the NormalBLEWidgetSignalBus singleton, which outlives the view, so a test that raises it also
// lowers it again before it ends.
TEST(BLEView, OpensAtItsSizeWithDockTwosLabelsAt60WhereTheirTextAllows)
{
    BLEView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.size(), QSize(1648, 855));
    // The four labels share one column: 60 pixels, or as wide as the widest
    // text needs in this font.
    QList<QLabel*> labels;
    // 60 is the floor, raised below by any label whose text needs more in the font of the machine
    // that runs the test.
    int needed = 60;
    for (const char* name : {"label_32", "label_31", "label_33", "label_34"}) {
        auto* label = view.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        labels.append(label);
        needed = std::max(needed, label->minimumSizeHint().width());
    }
    // A second pass, because the expected width is known only once all four hints are in. With
    // hints of 41, 55, 73 and 62 each label must be 73 wide; with all of them below 60 each must
    // be exactly 60.
    for (QLabel* label : labels) {
        EXPECT_EQ(label->width(), needed) << label->text().toStdString();
    }
    // Nothing in the console's top row is cut.
    QPushButton* clear = view.get_interaction_textedit_clear_btn();
    // The text is measured in the button's own font and the margin taken from its own style, once
    // for each side, so the bound holds under any font or platform style.
    EXPECT_GE(clear->width(), QFontMetrics(clear->font()).horizontalAdvance(clear->text()) +
                                  2 * clear->style()->pixelMetric(QStyle::PM_ButtonMargin));
    for (QCheckBox* box :
         {view.get_interaction_textedit_hex_cb(), view.get_interaction_wrap_cb(), view.get_scroll_to_latest_log_cb()}) {
        // The size hint of a check box covers the indicator and the text together, so a narrower
        // box would clip its label.
        EXPECT_GE(box->width(), box->minimumSizeHint().width()) << box->text().toStdString();
    }
}

TEST(BLEView, WindowAndDocks)
{
    BLEView view;
    EXPECT_EQ(view.objectName(), "MainWindow");
    EXPECT_EQ(view.windowTitle(), "BLE Tool");
    // Read without a show(), so the size has to be set while the window is being built.
    EXPECT_EQ(view.size(), QSize(1648, 855));
    EXPECT_TRUE(view.font().bold());
    struct DockCase {
        const char* name;
        const char* title;
        Qt::DockWidgetArea area;
        QSize minimum;
    };
    const DockCase docks[] = {
        {"dockWidget", "1. Connect", Qt::LeftDockWidgetArea, {600, 500}},
        {"dockWidget_2", "2. BLE Config Panel", Qt::LeftDockWidgetArea, {385, 225}},
        {"dockWidget_3", "3. Service And Characteristic", Qt::RightDockWidgetArea, {736, 511}},
        {"dockWidget_4", "4. Command", Qt::RightDockWidgetArea, {362, 250}},
    };
    // The docks are looked up by object name, since the view is asked for no getter here. A null
    // one ends the test before it is dereferenced.
    for (const DockCase& c : docks) {
        auto* dock = view.findChild<QDockWidget*>(c.name);
        ASSERT_NE(dock, nullptr) << c.name;
        EXPECT_EQ(dock->windowTitle(), c.title);
        EXPECT_EQ(view.dockWidgetArea(dock), c.area) << c.name;
        EXPECT_EQ(dock->minimumSize(), c.minimum) << c.name;
        // An exact comparison: a dock that could also be closed or floated would carry further
        // flags and fail here.
        EXPECT_EQ(dock->features(), QDockWidget::DockWidgetMovable) << c.name;
        EXPECT_EQ(dock->allowedAreas(), Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    }
    // The minimum height in the table above is 225 too, so this dock cannot change its height.
    EXPECT_EQ(view.findChild<QDockWidget*>("dockWidget_2")->maximumHeight(), 225);
}

TEST(BLEView, GettersReturnTheNamedWidgets)
{
    BLEView view;
    // The pairs hold QObject pointers so that buttons, tables, line edits and spin boxes fit into
    // one list.
    const QList<QPair<QObject*, QString>> named = {
        {view.get_search_blue_table(), "tableWidget_2"},
        {view.get_sn_select_cb(), "comboBox"},
        {view.get_refresh_btn(), "pushButton"},
        {view.get_search_blue_btn(), "pushButton_8"},
        {view.get_connect_blue_btn(), "pushButton_10"},
        {view.get_reset_connect_blue_btn(), "pushButton_12"},
        {view.get_rssi_slider(), "horizontalSlider"},
        {view.get_interaction_textedit_clear_btn(), "pushButton_25"},
        {view.get_interaction_textedit_hex_cb(), "checkBox"},
        {view.get_scroll_to_latest_log_cb(), "checkBox_4"},
        {view.get_interaction_wrap_cb(), "checkBox_5"},
        {view.get_interaction_textedit(), "textEdit"},
        {view.get_interaction_lineedit(), "lineEdit_13"},
        {view.get_send_cmd_mode_btn(), "toolButton_8"},
        {view.get_interaction_send_btn(), "pushButton_26"},
        {view.get_quick_cmd_table(), "tableWidget"},
        {view.get_quick_cmd_current_json_file_lb(), "label_3"},
        {view.get_quick_cmd_save_as_btn(), "toolButton_2"},
        {view.get_quick_cmd_save_btn(), "toolButton_6"},
        {view.get_quick_cmd_open_btn(), "toolButton_7"},
        {view.get_rssi_value_le(), "lineEdit_8"},
        {view.get_rssi_get_btn(), "pushButton_22"},
        {view.get_mtu_spinbox(), "spinBox"},
        {view.get_mtu_set_btn(), "pushButton_28"},
        {view.get_phy_tx_cb(), "comboBox_3"},
        {view.get_phy_rx_cb(), "comboBox_4"},
        {view.get_phy_set_btn(), "pushButton_24"},
        {view.get_tx_power_cb(), "comboBox_2"},
        {view.get_tx_power_set_btn(), "pushButton_30"},
        {view.get_init_advertising_btn(), "pushButton_11"},
        {view.get_start_advertising_btn(), "pushButton_7"},
        {view.get_advertising_tabwidget(), "tabWidget"},
        {view.get_client_service_refresh_btn(), "pushButton_9"},
        {view.get_client_service_listwidget(), "listWidget"},
        {view.get_client_characteristic_refresh_btn(), "pushButton_13"},
        {view.get_client_characteristic_listwidget(), "listWidget_2"},
        {view.get_client_value_le(), "lineEdit_12"},
        {view.get_client_hex_value_le(), "lineEdit"},
        {view.get_client_gattc_read_btn(), "pushButton_2"},
        {view.get_client_gattc_write_btn(), "pushButton_3"},
        {view.get_client_gattc_notify_btn(), "pushButton_4"},
        {view.get_server_add_service_btn(), "pushButton_5"},
        {view.get_server_service_listwidget(), "listWidget_3"},
        {view.get_server_add_characteristic_btn(), "pushButton_6"},
        {view.get_server_characteristic_listwidget(), "listWidget_4"},
        {view.get_server_value_le(), "lineEdit_14"},
        {view.get_server_gatts_read_btn(), "pushButton_14"},
        {view.get_server_gatts_write_btn(), "pushButton_15"},
        {view.get_server_gatts_hex_cb(), "checkBox_2"},
    };
    // Guards the table itself: a row that gets lost would otherwise go unnoticed. Adding a getter
    // to the list means raising this number.
    EXPECT_EQ(named.size(), 49);
    for (const auto& [object, name] : named) {
        ASSERT_NE(object, nullptr) << name.toStdString();
        EXPECT_EQ(object->objectName(), name);
        // The line above proves that the getter's widget bears the name; this one proves that the
        // name leads back to the same widget. A second child with the same name, found earlier in
        // the tree, would fail only here.
        EXPECT_EQ(view.findChild<QObject*>(name), object) << name.toStdString();
    }
}

TEST(BLEView, InitialTextsAndStates)
{
    BLEView view;
    EXPECT_EQ(BLEView::DefaultSNSelectCBValue, "unconnected");
    // One entry and no more: the port that the soak run adds lands at index 1, which it then
    // selects by number.
    ASSERT_EQ(view.get_sn_select_cb()->count(), 1);
    EXPECT_EQ(view.get_sn_select_cb()->currentText(), "unconnected");
    EXPECT_EQ(view.get_rssi_slider()->minimum(), -200);
    EXPECT_EQ(view.get_rssi_slider()->maximum(), 0);
    EXPECT_EQ(view.get_rssi_slider()->value(), -100);
    // The label is a widget of its own and has to start in step with the slider; the drag test
    // below builds on this "-100".
    EXPECT_EQ(view.findChild<QLabel*>("label_9")->text(), "-100");
    EXPECT_FALSE(view.get_interaction_textedit_hex_cb()->isChecked());
    EXPECT_FALSE(view.get_interaction_wrap_cb()->isChecked());
    EXPECT_TRUE(view.get_scroll_to_latest_log_cb()->isChecked());
    EXPECT_EQ(view.get_scroll_to_latest_log_cb()->text(), "Lastest Logs");
    QTextEdit* console = view.get_interaction_textedit();
    EXPECT_TRUE(console->isReadOnly());
    // With undo on, QTextEdit would keep a history of what is written to the console, and memory
    // would grow with the log.
    EXPECT_FALSE(console->isUndoRedoEnabled());
    EXPECT_EQ(console->contextMenuPolicy(), Qt::NoContextMenu);
    // Matches the wrap box, which starts unchecked.
    EXPECT_EQ(console->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_TRUE(console->toPlainText().isEmpty());
    EXPECT_FALSE(view.get_send_cmd_mode_btn()->isCheckable());
    EXPECT_EQ(view.get_send_cmd_mode_btn()->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(view.get_send_cmd_mode_btn()->icon().isNull());

    const QStringList phy{"Auto", "1 Mbps", "2 Mbps", "Coded"};
    for (QComboBox* box : {view.get_phy_tx_cb(), view.get_phy_rx_cb()}) {
        // The texts are collected in index order, so the comparison also fixes which index stands
        // for which text.
        QStringList items;
        for (int i = 0; i < box->count(); ++i) {
            items << box->itemText(i);
        }
        EXPECT_EQ(items, phy);
        EXPECT_EQ(box->currentIndex(), 0);
    }
    QStringList powers;
    for (int i = 0; i < view.get_tx_power_cb()->count(); ++i) {
        powers << view.get_tx_power_cb()->itemText(i);
    }
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(powers, (QStringList{"8", "4", "0", "-4", "-8", "-12", "-16", "-20", "-40"}));
    EXPECT_EQ(view.get_tx_power_cb()->currentText(), "8");
    EXPECT_EQ(view.get_mtu_spinbox()->minimum(), 23);
    EXPECT_EQ(view.get_mtu_spinbox()->maximum(), 517);
    // The start value is the lower bound. 23 is also the smallest ATT MTU in Bluetooth LE, so it
    // suits a link on which nothing has been negotiated yet.
    EXPECT_EQ(view.get_mtu_spinbox()->value(), 23);
    // Compared with each other and not with a literal, so the wording may change as long as both
    // widgets share it.
    EXPECT_EQ(view.get_mtu_set_btn()->toolTip(), view.get_mtu_spinbox()->toolTip());
    EXPECT_TRUE(view.get_rssi_value_le()->isReadOnly());
    EXPECT_EQ(view.get_rssi_value_le()->placeholderText(), "-1");
    EXPECT_EQ(view.get_client_value_le()->placeholderText(), "String");
    EXPECT_EQ(view.get_client_hex_value_le()->placeholderText(), "Hex");
    EXPECT_EQ(view.get_server_value_le()->styleSheet(), "padding-left: 8px;");

    QTabWidget* tabs = view.get_advertising_tabwidget();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Client");
    EXPECT_EQ(tabs->tabText(1), "Server");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(view.get_quick_cmd_current_json_file_lb()->text(), "zarvo_command.json");
    EXPECT_EQ(view.get_quick_cmd_table()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(view.get_quick_cmd_table()->horizontalHeader()->stretchLastSection());
    SearchBLEBlueTable* table = view.get_search_blue_table();
    EXPECT_TRUE(table->isSortingEnabled());
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(table->horizontalHeader()->minimumSectionSize(), 15);
    ASSERT_EQ(table->columnCount(), 5);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Address");
    EXPECT_EQ(table->horizontalHeaderItem(4)->text(), "ID Peer");
    // Disabled in their own right from the start, not through the window. The busy tests below
    // rely on this.
    EXPECT_FALSE(view.get_init_advertising_btn()->isEnabled());
    EXPECT_FALSE(view.get_start_advertising_btn()->isEnabled());
}

// A button disabled in its own right looks the same while the window is busy.
TEST(BLEView, ADisabledButtonKeepsItsLookWhileBusy)
{
    BLEView view;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto& bus = NormalBLEWidgetSignalBus::instance();
    for (QWidget* button : {static_cast<QWidget*>(view.get_init_advertising_btn()),
                            static_cast<QWidget*>(view.get_start_advertising_btn())}) {
        // The reference picture has to be taken before the busy signal goes out, as both later
        // pictures are compared with it.
        const QImage idle = button->grab().toImage();
        emit bus.is_running_signal(true);
        // Spins the event loop until the state changes, so the test holds whether the bus reaches
        // the view directly or through a queued call.
        QTRY_VERIFY(!view.isEnabled());
        const QImage busy = button->grab().toImage();
        emit bus.is_running_signal(false);
        // The window must be enabled again before the loop moves on, or the next button's idle
        // picture would be taken while busy.
        QTRY_VERIFY(view.isEnabled());
        EXPECT_EQ(busy, idle) << button->objectName().toStdString();
        // A third picture catches a look that changes only on the way out of the busy state.
        EXPECT_EQ(button->grab().toImage(), idle) << button->objectName().toStdString();
    }
}

TEST(BLEView, ToggleButtonsShowTheirStateTexts)
{
    BLEView view;
    struct ToggleCase {
        ToggleButton* button;
        const char* unchecked;
        const char* checked;
    };
    const ToggleCase cases[] = {
        {view.get_search_blue_btn(), "Search", "Stop"},
        {view.get_connect_blue_btn(), "Connect", "Disconnect"},
        {view.get_init_advertising_btn(), "Init ADV", "Deinit"},
        {view.get_start_advertising_btn(), "Start Advertising", "Stop Advertising"},
    };
    // Each button goes through a full round, unchecked to checked and back, by setters alone. A
    // text that is set once and not restored fails at the last check.
    for (const ToggleCase& c : cases) {
        EXPECT_FALSE(c.button->isChecked());
        EXPECT_EQ(c.button->text(), c.unchecked);
        c.button->set_checked();
        EXPECT_EQ(c.button->text(), c.checked);
        c.button->set_unchecked();
        EXPECT_EQ(c.button->text(), c.unchecked);
    }
}

// QAbstractSlider emits sliderMoved only while the slider is held down, whereas valueChanged also
// follows a plain setValue(). The label therefore stays at "-100" when code sets -50, and turns to
// "-70" only when the handle is moved there while pressed.
TEST(BLEView, TheSliderLabelFollowsOnlyADrag)
{
    BLEView view;
    auto* label = view.findChild<QLabel*>("label_9");
    view.get_rssi_slider()->setValue(-50);
    EXPECT_EQ(label->text(), "-100");
    view.get_rssi_slider()->setSliderDown(true);
    view.get_rssi_slider()->setSliderPosition(-70);
    view.get_rssi_slider()->setSliderDown(false);
    EXPECT_EQ(label->text(), "-70");
}

TEST(BLEView, BusyDisablesTheWholeWindow)
{
    BLEView view;
    auto& bus = NormalBLEWidgetSignalBus::instance();
    emit bus.is_running_signal(true);
    QTRY_VERIFY(!view.isEnabled());
    // A second busy signal in a row must not be counted: the single false below has to end both.
    emit bus.is_running_signal(true);
    // The state does not change here, so there is nothing to wait for; one turn of the loop
    // delivers a signal that may be queued.
    QCoreApplication::processEvents();
    // The button was not disabled itself. Qt reports a child as disabled as long as its window is.
    EXPECT_FALSE(view.get_refresh_btn()->isEnabled());
    emit bus.is_running_signal(false);
    QTRY_VERIFY(view.isEnabled());
    EXPECT_TRUE(view.get_refresh_btn()->isEnabled());
    // Enabling a window leaves children alone that were disabled explicitly, so these two must
    // come back as they were and not be switched on.
    EXPECT_FALSE(view.get_init_advertising_btn()->isEnabled());
    EXPECT_FALSE(view.get_start_advertising_btn()->isEnabled());
}

TEST(BLEView, CloseGoesToTheHandler)
{
    BLEView view;
    view.show();
    bool accept = false;
    int asked = 0;
    // The handler's answer decides the close: false keeps the window visible, true lets it go.
    // Both variables are captured by reference, so the test can change the answer between two
    // closes without setting a new handler.
    view.set_close_handler([&] {
        ++asked;
        return accept;
    });
    view.close();
    // The count shows that each close() asks exactly once, also when the answer was no.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(view.isVisible());
    accept = true;
    view.close();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(view.isVisible());
    // Hidden, not destroyed: it can be shown again with its contents.
    view.get_interaction_lineedit()->setText("kept");
    view.show();
    EXPECT_EQ(view.get_interaction_lineedit()->text(), "kept");
}

}  // namespace
}  // namespace tessara::test
