/*
 * Checks a freshly built main window on its own, with no presenter or dongle behind it, mostly
 * against tables of expected values. The program's look is applied once before the tests run, and
 * the fixture then builds a new window for each test, so that a changed widget does not affect the
 * next one. Small helpers reduce a widget to its text and its place, which the first test compares
 * with the rows of one long table. Tests that read positions, widths or pixels first show the
 * window and wait until it is exposed, because the layout is not settled before that.
 */
#include "components/banner.h"
#include "components/dock_title_style.h"
#include "components/search_blue_table/search_blue_table.h"
#include "components/search_blue_table/search_le_blue_table.h"
#include "cores/vo/blue_vo.h"
#include "cores/vo/le_blue_vo.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "views/home_view.h"
#include "widgets/button_mutual_exclusion.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"
#include "widgets/toggle_button.h"

#include "program_look.h"

#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

using tessara::Banner;
using tessara::HomeView;

namespace {

// Applies the program's look once for the whole run. The work is done in SetUp(), which GoogleTest
// calls when the run starts, and not in a constructor, because the object itself is made during
// static initialisation, before main().
class Look : public ::testing::Environment {
public:
    void SetUp() override { tessara::testing::apply_program_look(); }
};
// The variable is there to have the registration run before main(). GoogleTest takes ownership of
// the environment, so it must not be deleted here.
const auto* const look = ::testing::AddGlobalTestEnvironment(new Look);

/// The text a widget shows: a button's, label's, line edit's or combo's text,
/// a dock's title, nothing for other widgets.
std::optional<QString> text_of(const QObject* o)
{
    // The base class covers push, tool, radio and check buttons as well as the project's own
    // button classes.
    if (auto* b = qobject_cast<const QAbstractButton*>(o)) return b->text();
    if (auto* l = qobject_cast<const QLabel*>(o)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(o)) return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(o)) return c->currentText();
    if (auto* t = qobject_cast<const QTextEdit*>(o)) return t->toPlainText();
    if (auto* d = qobject_cast<const QDockWidget*>(o)) return d->windowTitle();
    // Nothing is not the same as an empty text: a blank line edit gives "", while a table or a
    // spin box gives no value.
    return std::nullopt;
}

/// Where a widget sits: the nearest dock, tab page or the central widget.
QString container_of(const QWidget* w)
{
    // Goes outwards from the parent and stops at the first match, so a button on a tab page gives
    // "tab" and not the dock around the tab widget. A dock passed in is not matched with itself.
    for (const QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget()) {
        const QString name = p->objectName();
        if (qobject_cast<const QDockWidget*>(p) || name == "tab" || name == "tab_2" || name == "centralwidget") {
            return name;
        }
    }
    // An empty name means that no known container was found, and it matches none of the rows.
    return {};
}

// One expected widget of the form. The two optional fields switch their checks off when they hold
// no value.
struct Row {
    const char* name;
    // Compared through the meta-object, so classes of the project carry their namespace; a class
    // derived from the named one passes too.
    const char* cls;
    // No value means the text is not checked. An empty string is checked, and asks for a blank
    // widget.
    std::optional<QString> text;
    const char* container;
    // Left out for widgets without an on and off state; a row that sets it must name a button, or
    // the test stops there.
    std::optional<bool> checked = std::nullopt;
};

// Three full stops, not the single ellipsis character.
const QString dots = QStringLiteral("...");

// Builds the table on each call. The order of the rows does not matter, since each widget is
// looked up by its name; a widget that has no row is simply not checked.
QList<Row> rows()
{
    const char* c = "centralwidget";
    // d1 to d5 follow the numbers in the dock titles, not those in the object names: d1 is
    // dockWidget_5, titled "1.Connect", and d2 is dockWidget_4.
    const char* d1 = "dockWidget_5";
    const char* d2 = "dockWidget_4";
    const char* d3 = "dockWidget_6";
    const char* d4 = "dockWidget_7";
    const char* d5 = "dockWidget_8";
    // Captions are compared character by character, trailing blanks included, as in "Wav File:
    // " and "Address ". A change to a caption in the form needs the same change here.
    return {
        {"pushButton_25", "QPushButton", "Clear", c},
        {"checkBox", "QCheckBox", "Hex", c, false},
        {"checkBox_5", "QCheckBox", "wrap", c, false},
        {"checkBox_4", "QCheckBox", "Lastest Logs", c, true},
        {"textEdit", "QTextEdit", "", c},
        {"toolButton_8", "tessara::DisplayModeButton", "", c, false},
        {"lineEdit_13", "QLineEdit", "", c},
        {"pushButton_26", "QPushButton", "Send", c},
        {"label_8", "QLabel", "Serial Number", d1},
        {"comboBox", "QComboBox", "unconnected", d1},
        {"pushButton", "QPushButton", "Refresh", d1},
        {"line_2", "QFrame", std::nullopt, d1},
        {"tabWidget", "QTabWidget", std::nullopt, d1},
        {"pushButton_8", "tessara::ToggleButton", "Search", "tab", false},
        {"pushButton_9", "tessara::ToggleButton", "Quick Search", "tab", false},
        {"pushButton_10", "tessara::ToggleButton", "Connect", "tab", false},
        {"pushButton_11", "tessara::ToggleButton", "SPP Connect", "tab", false},
        {"pushButton_12", "QPushButton", "Reset", "tab"},
        {"toolButton_3", "QToolButton", dots, "tab"},
        {"tableWidget_2", "tessara::SearchBlueTable", std::nullopt, "tab"},
        {"pushButton_13", "tessara::ToggleButton", "Search", "tab_2", false},
        {"pushButton_27", "tessara::ToggleButton", "Quick Search", "tab_2", false},
        {"pushButton_28", "tessara::ToggleButton", "Connect", "tab_2", false},
        {"pushButton_29", "tessara::ToggleButton", "SPP Connect", "tab_2", false},
        {"pushButton_30", "QPushButton", "Reset", "tab_2"},
        {"toolButton_5", "QToolButton", dots, "tab_2"},
        {"tableWidget_3", "tessara::SearchLEBlueTable", std::nullopt, "tab_2"},
        {"radioButton", "QRadioButton", "A2DP", d2, true},
        {"checkBox_2", "QCheckBox", "Streaming", d2, true},
        {"a2dp_widget", "QWidget", std::nullopt, d2},
        {"label_4", "QLabel", "Wav File:     ", d2},
        {"lineEdit", "QLineEdit", "", d2},
        {"toolButton", "QToolButton", dots, d2},
        {"label_3", "QLabel", "Play Device:", d2},
        {"toolButton_4", "QToolButton", dots, d2},
        {"comboBox_2", "QComboBox", "", d2},
        {"toolButton_9", "QToolButton", dots, d2},
        {"label_2", "QLabel", "Vol:", d2},
        {"spinBox_2", "QSpinBox", std::nullopt, d2},
        {"pushButton_14", "QPushButton", "Vol+", d2},
        {"pushButton_15", "QPushButton", "Vol-", d2},
        {"line", "QFrame", std::nullopt, d2},
        {"radioButton_2", "QRadioButton", "HFP", d2, false},
        {"checkBox_3", "QCheckBox", "Wideband", d2, true},
        {"hfp_widget", "QWidget", std::nullopt, d2},
        {"pushButton_16", "QPushButton", "AT Send", d2},
        {"lineEdit_2", "QLineEdit", "", d2},
        {"label_5", "QLabel", "Mic Gain", d2},
        {"pushButton_20", "QPushButton", "Ring", d2},
        {"pushButton_19", "QPushButton", "Hang up", d2},
        {"spinBox_3", "QSpinBox", std::nullopt, d2},
        {"pushButton_18", "QPushButton", "Gain+", d2},
        {"pushButton_17", "QPushButton", "Gain-", d2},
        {"pushButton_21", "QPushButton", "Clear", d3},
        {"label_6", "QLabel", "", d3},
        {"label_7", "QLabel", "", d3},
        {"label_34", "QLabel", "", d3},
        {"label_35", "QLabel", "", d3},
        {"label_9", "QLabel", "", d3},
        {"label_10", "QLabel", "", d3},
        {"label_11", "QLabel", "", d3},
        {"label_12", "QLabel", "", d3},
        {"label_36", "QLabel", "", d3},
        {"label_15", "QLabel", "0", d3},
        {"label_16", "QLabel", "0", d3},
        {"label_17", "QLabel", "0", d3},
        {"label_18", "QLabel", "0", d3},
        {"label_19", "QLabel", "0", d3},
        {"label_20", "QLabel", "0", d3},
        {"label_21", "QLabel", "0", d3},
        {"label_22", "QLabel", "0", d3},
        {"label_23", "QLabel", "0", d3},
        {"pushButton_2", "QPushButton", "Refresh", d4},
        {"label_24", "QLabel", "Name", d4},
        {"lineEdit_3", "QLineEdit", "", d4},
        {"label_26", "QLabel", "State", d4},
        {"lineEdit_5", "QLineEdit", "A2DP", d4},
        {"label_27", "QLabel", "A2DP", d4},
        {"lineEdit_6", "QLineEdit", "Unknow", d4},
        {"label_28", "QLabel", "HFP", d4},
        {"lineEdit_14", "QLineEdit", "", d4},
        {"label_29", "QLabel", "AVRCP", d4},
        {"lineEdit_15", "QLineEdit", "", d4},
        {"label_25", "QLabel", "Address ", d4},
        {"lineEdit_4", "QLineEdit", "", d4},
        {"label_30", "QLabel", "SampleRate", d4},
        {"lineEdit_7", "QLineEdit", "0 Hz", d4},
        {"label_31", "QLabel", "RSSI", d4},
        {"lineEdit_8", "QLineEdit", "", d4},
        {"pushButton_22", "QPushButton", "Get   RSSI", d4},
        {"label_32", "QLabel", "Power           ", d4},
        {"lineEdit_9", "QLineEdit", "", d4},
        {"pushButton_23", "QPushButton", "Get  Power", d4},
        {"label_33", "QLabel", "SPP Channel", d4},
        {"lineEdit_10", "QLineEdit", "", d4},
        {"pushButton_24", "QPushButton", "Get SPP CH", d4},
        {"label", "QLabel", "default_cmd.json", d5},
        {"toolButton_2", "QToolButton", "", d5},
        {"toolButton_6", "QToolButton", dots, d5},
        {"toolButton_7", "QToolButton", dots, d5},
        {"tableWidget", "tessara::CMDBtnTable", std::nullopt, d5},
    };
}

// Gives each test a window of its own, built before the test body runs and destroyed after it.
struct View : public ::testing::Test {
    HomeView view;
    template <typename T = QWidget>
    T* get(const char* name)
    {
        // Searches the whole tree below the window and matches both the name and the type, so a
        // widget of another class under this name counts as missing.
        T* w = view.findChild<T*>(QString::fromLatin1(name));
        // ASSERT_NE returns without a value and cannot be used in a function that returns one. A
        // missing widget is therefore reported by name, and nullptr goes back to the caller.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QStringList headers(QTableWidget* table)
    {
        QStringList texts;
        // horizontalHeaderItem() gives nullptr for a column without a header item, so this fits
        // only tables whose columns have been given captions.
        for (int c = 0; c < table->columnCount(); ++c) texts << table->horizontalHeaderItem(c)->text();
        return texts;
    }
};

QColor at(const QImage& image, QPoint p)
{
    // A colour made from a pixel value drops the alpha part, so the result compares equal to plain
    // opaque colours.
    return QColor(image.pixel(p));
}

}  // namespace

TEST_F(View, EveryWidgetOfTheFormWithItsClassTextAndPlace)
{
    for (const Row& r : rows()) {
        SCOPED_TRACE(r.name);
        // Looked up as a plain widget, because the class is checked by name in the line after the
        // assertion; a wrong class is then told apart from a missing widget.
        auto* w = view.findChild<QWidget*>(QString::fromLatin1(r.name));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->inherits(r.cls)) << w->metaObject()->className();
        if (r.text) {
            EXPECT_EQ(text_of(w), r.text);
        }
        EXPECT_EQ(container_of(w), QString::fromLatin1(r.container));
        if (r.checked) {
            auto* b = qobject_cast<QAbstractButton*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->isChecked(), *r.checked);
        }
        // Disabled at start: dock 2 as a whole, and its two greyed-out boxes.
        const QString name = QString::fromLatin1(r.name);
        // isEnabledTo() with the parent leaves the ancestors out and so shows the widget's own
        // flag. Only the two boxes are switched off by themselves.
        EXPECT_EQ(!w->isEnabledTo(w->parentWidget()), name == "checkBox_2" || name == "checkBox_3");
        // isEnabled() counts the ancestors too, so whatever sits in dock 2 is disabled with it.
        // For "radioButton" the check above finds it enabled in itself and this one finds it
        // disabled.
        EXPECT_EQ(w->isEnabled(), QString::fromLatin1(r.container) != "dockWidget_4");
    }
    // Toggle buttons: checkable, the form text for both states, the view's on-texts.
    for (const char* name : {"pushButton_8", "pushButton_9", "pushButton_13", "pushButton_27"}) {
        auto* b = get<tessara::ToggleButton>(name);
        EXPECT_TRUE(b->isCheckable());
        EXPECT_EQ(b->checked_text(), "Stop");
        // The buttons start in the off state, so the caption they show now has to be the one they
        // return to.
        EXPECT_EQ(b->uncheck_text(), b->text());
    }
    for (const char* name : {"pushButton_10", "pushButton_11", "pushButton_28", "pushButton_29"}) {
        EXPECT_EQ(get<tessara::ToggleButton>(name)->checked_text(), "Disconnect");
    }
    // Tooltips of the AVRCP labels.
    const QList<std::tuple<const char*, const char*, const char*>> avrcp{{"label_6", "label_15", "Play"},
                                                                         {"label_7", "label_16", "Pause"},
                                                                         {"label_34", "label_17", "Volume+"},
                                                                         {"label_35", "label_18", "Volume-"},
                                                                         {"label_9", "label_19", "previous"},
                                                                         {"label_10", "label_20", "next"},
                                                                         {"label_11", "label_21", "answer call"},
                                                                         {"label_12", "label_22", "hang up"},
                                                                         {"label_36", "label_23", "Voice assistant"}};
    for (const auto& [icon, counter, tip] : avrcp) {
        EXPECT_EQ(get<QLabel>(icon)->toolTip(), tip);
        EXPECT_EQ(get<QLabel>(counter)->toolTip(), tip);
        // The rows above expect no text on these labels, so the picture is the only thing they
        // show.
        EXPECT_FALSE(get<QLabel>(icon)->pixmap().isNull()) << icon;
        EXPECT_EQ(get<QLabel>(counter)->alignment(), Qt::AlignCenter);
    }
    // The status tip and the what's-this text are sampled on one label each, the tooltips on the
    // whole list.
    EXPECT_EQ(get<QLabel>("label_6")->statusTip(), "Play");
    EXPECT_EQ(get<QLabel>("label_15")->whatsThis(), "Play");
    EXPECT_EQ(get<QTabWidget>("tabWidget")->currentIndex(), 0);
    EXPECT_EQ(get<QTabWidget>("tabWidget")->tabText(0), "Classic");
    EXPECT_EQ(get<QTabWidget>("tabWidget")->tabText(1), "LE Audio");
    EXPECT_EQ(get<QComboBox>("comboBox")->count(), 1);
    EXPECT_EQ(get<QComboBox>("comboBox")->currentText(), HomeView::DefaultSNSelectCBValue);
    // Empty until set_running_status() is first called; after that the bar reads "Running..." or
    // "Idle", as BusyStateAndStatusTexts shows.
    EXPECT_EQ(view.statusBar()->currentMessage(), "");
}

TEST_F(View, RangesLimitsAndFlags)
{
    // The title carries the version, so the two have to be changed together.
    EXPECT_EQ(view.windowTitle(), "Tessara v1.49.1.1");
    EXPECT_EQ(view.objectName(), "MainWindow");
    EXPECT_EQ(view.size(), QSize(1555, 883));
    EXPECT_EQ(view.minimumWidth(), 1550);
    auto* vol = get<QSpinBox>("spinBox_2");
    // Minimum, maximum and start value are compared as one tuple. The volume starts at its upper
    // end, 15 of 15, while the gain below starts at 10 within 0 to 99.
    EXPECT_EQ(std::make_tuple(vol->minimum(), vol->maximum(), vol->value()), std::make_tuple(0, 15, 15));
    auto* gain = get<QSpinBox>("spinBox_3");
    EXPECT_EQ(std::make_tuple(gain->minimum(), gain->maximum(), gain->value()), std::make_tuple(0, 99, 10));
    EXPECT_EQ(vol->alignment(), Qt::AlignCenter);
    EXPECT_EQ(gain->alignment(), Qt::AlignCenter);
    for (const char* name : {"pushButton_8", "pushButton_9", "pushButton_10", "pushButton_11", "pushButton_12",
                             "pushButton_13", "pushButton_27", "pushButton_28", "pushButton_29", "pushButton_30"}) {
        // Minimum and maximum are the same, which fixes the width. A button therefore does not
        // grow when its caption changes from "Connect" to "Disconnect", and its neighbours stay
        // where they are.
        EXPECT_EQ(get(name)->minimumWidth(), 99) << name;
        EXPECT_EQ(get(name)->maximumWidth(), 99) << name;
        // Only a lower bound: the height may be larger, but the buttons must not become flatter
        // than this.
        EXPECT_GE(get(name)->minimumHeight(), 32) << name;
    }
    const QList<std::pair<const char*, int>> field_widths{
        {"lineEdit_3", 100}, {"lineEdit_5", 100}, {"lineEdit_6", 100}, {"lineEdit_14", 100}, {"lineEdit_15", 100},
        {"lineEdit_4", 201}, {"lineEdit_7", 201}, {"lineEdit_8", 100}, {"lineEdit_9", 100},  {"lineEdit_10", 100}};
    for (const auto& [name, width] : field_widths) {
        // The ten fields only display values, so besides the width limit they must refuse typing
        // and offer no context menu.
        auto* field = get<QLineEdit>(name);
        EXPECT_EQ(field->maximumWidth(), width) << name;
        EXPECT_TRUE(field->isReadOnly()) << name;
        EXPECT_EQ(field->contextMenuPolicy(), Qt::NoContextMenu) << name;
        EXPECT_GE(field->minimumHeight(), 28) << name;
    }
    for (const char* name : {"pushButton_22", "pushButton_23", "pushButton_24"})
        EXPECT_EQ(get(name)->maximumWidth(), 94);
    // Unlike the search buttons this one may stretch, between 476 and 600 pixels.
    EXPECT_EQ(get("pushButton_2")->minimumWidth(), 476);
    EXPECT_EQ(get("pushButton_2")->maximumWidth(), 600);
    EXPECT_EQ(get("lineEdit")->maximumWidth(), 300);
    EXPECT_TRUE(get<QLineEdit>("lineEdit")->isReadOnly());
    EXPECT_EQ(get("comboBox_2")->maximumWidth(), 300);
    EXPECT_EQ(get("pushButton_14")->maximumWidth(), 166);
    EXPECT_LE(get("pushButton_16")->maximumWidth(), 86);
    for (const char* name : {"toolButton", "toolButton_4", "toolButton_9"}) {
        EXPECT_EQ(get(name)->size(), QSize(32, 32)) << name;
        // The icon of 28 pixels leaves 4 of the button's 32 in each direction.
        // ThePlayFlagSaysWhetherToOfferPlay asks for the pixmap in the same size.
        EXPECT_EQ(get<QToolButton>(name)->iconSize(), QSize(28, 28)) << name;
    }
    auto* mode = get<tessara::DisplayModeButton>("toolButton_8");
    EXPECT_EQ(mode->iconSize(), QSize(38, 38));
    EXPECT_EQ(mode->minimumSize(), QSize(40, 40));
    EXPECT_FALSE(mode->icon().isNull());
    EXPECT_EQ(get<QToolButton>("toolButton_3")->iconSize(), QSize(25, 25));
    auto* console = get<QTextEdit>("textEdit");
    // Agrees with the "wrap" box, which starts unchecked.
    EXPECT_EQ(console->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_TRUE(console->isReadOnly());
    EXPECT_EQ(console->contextMenuPolicy(), Qt::NoContextMenu);
    // With undo switched off the text document keeps no history of the lines added to it, which
    // matters for a log that is written to all the time.
    EXPECT_FALSE(console->isUndoRedoEnabled());
    EXPECT_GE(console->minimumWidth(), 200);
    // Result tables as the form finishes them.
    auto* classic = get<tessara::SearchBlueTable>("tableWidget_2");
    auto* le = get<tessara::SearchLEBlueTable>("tableWidget_3");
    // The two tables share their first three columns; only the last one differs, "Class" here and
    // "ADV SID" for LE.
    EXPECT_EQ(headers(classic), (QStringList{"Device Name", "Address", "RSSI", "Class"}));
    EXPECT_EQ(headers(le), (QStringList{"Device Name", "Address", "RSSI", "ADV SID"}));
    // The element type is spelled out because the two pointers have different classes, from which
    // a plain braced list could not deduce one.
    for (QTableWidget* t : std::initializer_list<QTableWidget*>{classic, le}) {
        EXPECT_EQ(t->rowCount(), 1);
        EXPECT_EQ(t->verticalHeaderItem(0)->text(), "1");
        // A table without results has one row with this text in the address column, so a row count
        // of 1 does not mean that a device was found.
        EXPECT_EQ(t->item(0, 1)->text(), "Enter Address");
        // The other cells of that row are not all filled: the name cell has no item at all, so
        // code that reads it must expect nullptr.
        EXPECT_EQ(t->item(0, 0), nullptr);
        EXPECT_EQ(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(t->sizeAdjustPolicy(), QAbstractScrollArea::AdjustToContents);
        EXPECT_FALSE(t->wordWrap());
        EXPECT_FALSE(t->isSortingEnabled());
        EXPECT_EQ(t->horizontalHeader()->minimumSectionSize(), 25);
        EXPECT_TRUE(t->horizontalHeader()->stretchLastSection());
    }
    // Nothing is selected at the start, although the table already has a row.
    EXPECT_EQ(le->current_selected(), std::nullopt);
    auto* commands = get<tessara::CMDBtnTable>("tableWidget");
    EXPECT_EQ(headers(commands), (QStringList{"CMD List", "Send Button", "Hex"}));
    EXPECT_EQ(commands->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(commands->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(commands->horizontalHeader()->minimumSectionSize(), 15);
    // The result tables above stretch their last section to fill the width; this table does not.
    EXPECT_FALSE(commands->horizontalHeader()->stretchLastSection());
    // Menus and toolbar.
    EXPECT_EQ(get<QMenuBar>("menubar")->actions(),
              (QList<QAction*>{get<QMenu>("menuTools")->menuAction(), get<QMenu>("menuSettings")->menuAction()}));
    EXPECT_EQ(get<QMenu>("menuTools")->title(), "Tools");
    EXPECT_EQ(get<QMenu>("menuSettings")->title(), "Settings");
    // Collected and compared as one list, so the order of the menu entries is checked along with
    // their texts.
    QStringList tools;
    for (QAction* a : get<QMenu>("menuTools")->actions()) {
        tools << a->text();
        EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        // An entry given a shortcut later would fail here.
        EXPECT_TRUE(a->shortcut().isEmpty());
    }
    EXPECT_EQ(tools, (QStringList{"ENC Tool", "Upgrade Firmware", "Wav Test Tool", "BLE Tool"}));
    EXPECT_EQ(get<QMenu>("menuSettings")->actions(), QList<QAction*>{get<QAction>("actionView_Setting")});
    EXPECT_EQ(get<QAction>("actionView_Setting")->text(), "View Setting");
    EXPECT_EQ(view.toolBarArea(get<QToolBar>("toolBar")), Qt::TopToolBarArea);
    EXPECT_FALSE(get<QToolBar>("toolBar")->isMovable());
    // The toolbar is exactly as high as the banner it holds.
    EXPECT_EQ(get<QToolBar>("toolBar")->height(), Banner::HEIGHT);
    EXPECT_EQ(get<QToolBar>("toolBar")->windowTitle(), "toolBar");
}

TEST_F(View, DocksAreasOrderAndFeatures)
{
    struct Dock {
        const char* name;
        const char* title;
        Qt::DockWidgetArea area;
    };
    // Within an area the docks are listed from top to bottom, and the position check in the loop
    // relies on that. Left and right may be mixed freely.
    const QList<Dock> docks{{"dockWidget_5", "1.Connect", Qt::LeftDockWidgetArea},
                            {"dockWidget_4", "2.A2DP&&HFP Control", Qt::LeftDockWidgetArea},
                            {"dockWidget_6", "3.AVRCP", Qt::LeftDockWidgetArea},
                            {"dockWidget_7", "4.Connect Message", Qt::RightDockWidgetArea},
                            {"dockWidget_8", "5.Command", Qt::RightDockWidgetArea}};
    // The docks get their final positions only when the shown window has been laid out, and y() is
    // read below.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The lowest position so far is kept for each area, because the left and the right column
    // start again from the top.
    QMap<Qt::DockWidgetArea, int> last_y;
    for (const Dock& d : docks) {
        SCOPED_TRACE(d.name);
        auto* dock = get<QDockWidget>(d.name);
        EXPECT_EQ(dock->windowTitle(), d.title);
        EXPECT_EQ(view.dockWidgetArea(dock), d.area);
        // The whole set of features is compared, so any further one would fail.
        EXPECT_EQ(dock->features(), QDockWidget::DockWidgetMovable);  // neither closable nor floatable
        EXPECT_FALSE(dock->isFloating());
        // The first dock of an area is compared with -1, so a dock right at the top, with y equal
        // to 0, passes.
        EXPECT_GT(dock->y(), last_y.value(d.area, -1));  // top to bottom in table order
        last_y[d.area] = dock->y();
        // The content's name is derived from the dock's: "dockWidget_5" has to hold
        // "dockWidgetContents_5".
        EXPECT_EQ(dock->widget()->objectName(), QString(d.name).replace("dockWidget_", "dockWidgetContents_"));
    }
    EXPECT_FALSE(get("dockWidget_4")->isEnabled());
    // The doubled ampersand is drawn as one.
    EXPECT_EQ(tessara::DockTitleStyle::shown_title("2.A2DP&&HFP Control"), "2.A2DP&HFP Control");
    // A doubled ampersand becomes one and a single one is dropped, even at the very end: "&File"
    // gives "File", "&&more" gives "&more", and the last "&" disappears.
    EXPECT_EQ(tessara::DockTitleStyle::shown_title("&File &&more&"), "File &more");
}

// The docks keep their width as the result tables, the console and the
// quick-command table fill (rows past the height, long names, long lines):
// nothing under the pointer moves.
TEST_F(View, EveryDockKeepsItsWidthAsTablesAndConsoleFill)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QList<QDockWidget*> docks{get<QDockWidget>("dockWidget_5"), get<QDockWidget>("dockWidget_4"),
                                    get<QDockWidget>("dockWidget_6"), get<QDockWidget>("dockWidget_7"),
                                    get<QDockWidget>("dockWidget_8")};
    // Lets the waiting events run before it measures. Layout changes are posted and not carried
    // out at once, so without this the widths could still be the old ones and the test would pass
    // for no reason.
    const auto widths = [&] {
        QCoreApplication::processEvents();
        QList<int> out;
        for (QDockWidget* dock : docks) {
            out << dock->width();
        }
        return out;
    };
    // Taken after the window is exposed; the later measurements are compared with this list, so
    // small changes cannot add up unnoticed.
    const QList<int> at_start = widths();
    QList<tessara::BlueVO> classic;
    QList<tessara::LEBlueVO> le;
    for (int i = 0; i < 40; ++i) {
        // The number is written as two hexadecimal digits behind ten fixed characters, which makes
        // twelve. For i = 10 the end is "0a", raised to "0A", so the forty addresses differ.
        const QString address = QStringLiteral("A1B2C3D4E5%1").arg(i, 2, 16, QLatin1Char('0')).toUpper();
        const QString name = QStringLiteral("A headset with a rather long product name number %1").arg(i);
        // The signal strength runs from -40 down to -79 over the forty rows.
        classic << tessara::BlueVO(address, -40 - i, name, QStringLiteral("240404"));
        le << tessara::LEBlueVO(address, -40 - i, name, QStringLiteral("0x1"));
    }
    view.get_search_blue_table()->set_blue(classic);
    // The LE table is filled while its page is hidden; its effect on the width may show only when
    // the page is opened further down.
    view.get_search_le_blue_table()->set_blue(le);
    EXPECT_EQ(widths(), at_start) << "the result tables filled";
    for (int i = 0; i < 300; ++i) {
        // Appended straight to the widget. No presenter is there to shorten the log, so the
        // console really holds the 300 lines.
        view.get_interaction_textedit()->append(
            QStringLiteral("[12:00:00.000] Received: DEVICE=A1B2C3D4E5F6 RSSI=-45 NAME=Bench Headset CLASS=240404 %1")
                .arg(i));
    }
    EXPECT_EQ(widths(), at_start) << "the console filled";
    // Nothing guards the tabs here, since that is the presenter's work, so the page changes at
    // once.
    view.get_blue_connect_tab()->setCurrentIndex(1);
    EXPECT_EQ(widths(), at_start) << "the LE Audio page shown";
    // The extra width has to go to the middle of the window and not to the docks.
    view.resize(view.width() + 200, view.height() + 100);
    EXPECT_EQ(widths(), at_start) << "the window made larger";
}

TEST_F(View, GettersReturnTheFormsWidgetEveryTime)
{
    // Each entry has the getter's name for the failure message, the object name from the form and
    // a call of the getter. The lambdas return QObject* because the getters have different return
    // types, which one list could not hold otherwise.
    const QList<std::tuple<const char*, const char*, std::function<QObject*(HomeView&)>>> getters{
        {"get_toolBar", "toolBar", [](HomeView& v) -> QObject* { return v.get_toolBar(); }},
        {"get_enc_tool_action", "actionENC_Tool", [](HomeView& v) -> QObject* { return v.get_enc_tool_action(); }},
        {"get_upgrade_action", "actionUpgrade_Equipment",
         [](HomeView& v) -> QObject* { return v.get_upgrade_action(); }},
        {"get_wav_tool_action", "actionWav_Test_Tool", [](HomeView& v) -> QObject* { return v.get_wav_tool_action(); }},
        {"get_ble_tool_action", "actionBLE_Tool", [](HomeView& v) -> QObject* { return v.get_ble_tool_action(); }},
        {"get_view_setting_action", "actionView_Setting",
         [](HomeView& v) -> QObject* { return v.get_view_setting_action(); }},
        {"get_connect_dock", "dockWidget_5", [](HomeView& v) -> QObject* { return v.get_connect_dock(); }},
        {"get_a2dp_hfp_control_dock", "dockWidget_4",
         [](HomeView& v) -> QObject* { return v.get_a2dp_hfp_control_dock(); }},
        {"get_avrcp_dock", "dockWidget_6", [](HomeView& v) -> QObject* { return v.get_avrcp_dock(); }},
        {"get_connect_message_dock", "dockWidget_7",
         [](HomeView& v) -> QObject* { return v.get_connect_message_dock(); }},
        {"get_command_dock", "dockWidget_8", [](HomeView& v) -> QObject* { return v.get_command_dock(); }},
        {"get_sn_select_cb", "comboBox", [](HomeView& v) -> QObject* { return v.get_sn_select_cb(); }},
        {"get_sn_refresh_btn", "pushButton", [](HomeView& v) -> QObject* { return v.get_sn_refresh_btn(); }},
        {"get_blue_connect_tab", "tabWidget", [](HomeView& v) -> QObject* { return v.get_blue_connect_tab(); }},
        {"get_search_blue_table", "tableWidget_2", [](HomeView& v) -> QObject* { return v.get_search_blue_table(); }},
        {"get_search_blue_btn", "pushButton_8", [](HomeView& v) -> QObject* { return v.get_search_blue_btn(); }},
        {"get_quick_search_blue_btn", "pushButton_9",
         [](HomeView& v) -> QObject* { return v.get_quick_search_blue_btn(); }},
        {"get_connect_blue_btn", "pushButton_10", [](HomeView& v) -> QObject* { return v.get_connect_blue_btn(); }},
        {"get_spp_connect_blue_btn", "pushButton_11",
         [](HomeView& v) -> QObject* { return v.get_spp_connect_blue_btn(); }},
        {"get_reset_connect_blue_btn", "pushButton_12",
         [](HomeView& v) -> QObject* { return v.get_reset_connect_blue_btn(); }},
        {"get_connect_setting_btn", "toolButton_3",
         [](HomeView& v) -> QObject* { return v.get_connect_setting_btn(); }},
        {"get_search_le_blue_table", "tableWidget_3",
         [](HomeView& v) -> QObject* { return v.get_search_le_blue_table(); }},
        {"get_search_le_blue_btn", "pushButton_13", [](HomeView& v) -> QObject* { return v.get_search_le_blue_btn(); }},
        {"get_quick_search_le_blue_btn", "pushButton_27",
         [](HomeView& v) -> QObject* { return v.get_quick_search_le_blue_btn(); }},
        {"get_connect_le_blue_btn", "pushButton_28",
         [](HomeView& v) -> QObject* { return v.get_connect_le_blue_btn(); }},
        {"get_spp_connect_le_blue_btn", "pushButton_29",
         [](HomeView& v) -> QObject* { return v.get_spp_connect_le_blue_btn(); }},
        {"get_reset_connect_le_blue_btn", "pushButton_30",
         [](HomeView& v) -> QObject* { return v.get_reset_connect_le_blue_btn(); }},
        {"get_le_connect_setting_btn", "toolButton_5",
         [](HomeView& v) -> QObject* { return v.get_le_connect_setting_btn(); }},
        {"get_a2dp_widget", "a2dp_widget", [](HomeView& v) -> QObject* { return v.get_a2dp_widget(); }},
        {"get_hfp_widget", "hfp_widget", [](HomeView& v) -> QObject* { return v.get_hfp_widget(); }},
        {"get_a2dp_radio_btn", "radioButton", [](HomeView& v) -> QObject* { return v.get_a2dp_radio_btn(); }},
        {"get_a2dp_stream_checkbox", "checkBox_2",
         [](HomeView& v) -> QObject* { return v.get_a2dp_stream_checkbox(); }},
        {"get_wav_file_select_btn", "toolButton", [](HomeView& v) -> QObject* { return v.get_wav_file_select_btn(); }},
        {"get_wav_file_lineedit", "lineEdit", [](HomeView& v) -> QObject* { return v.get_wav_file_lineedit(); }},
        {"get_play_device_btn", "toolButton_4", [](HomeView& v) -> QObject* { return v.get_play_device_btn(); }},
        {"get_play_device_combobox", "comboBox_2",
         [](HomeView& v) -> QObject* { return v.get_play_device_combobox(); }},
        {"get_refresh_play_device_btn", "toolButton_9",
         [](HomeView& v) -> QObject* { return v.get_refresh_play_device_btn(); }},
        {"get_vol_spin_box", "spinBox_2", [](HomeView& v) -> QObject* { return v.get_vol_spin_box(); }},
        {"get_vol_plus_btn", "pushButton_14", [](HomeView& v) -> QObject* { return v.get_vol_plus_btn(); }},
        {"get_vol_minus_btn", "pushButton_15", [](HomeView& v) -> QObject* { return v.get_vol_minus_btn(); }},
        {"get_hfp_radio_btn", "radioButton_2", [](HomeView& v) -> QObject* { return v.get_hfp_radio_btn(); }},
        {"get_hfp_wideband_checkbox", "checkBox_3",
         [](HomeView& v) -> QObject* { return v.get_hfp_wideband_checkbox(); }},
        {"get_at_command_btn", "pushButton_16", [](HomeView& v) -> QObject* { return v.get_at_command_btn(); }},
        {"get_at_lineedit", "lineEdit_2", [](HomeView& v) -> QObject* { return v.get_at_lineedit(); }},
        {"get_make_call_btn", "pushButton_20", [](HomeView& v) -> QObject* { return v.get_make_call_btn(); }},
        {"get_hang_up_call_btn", "pushButton_19", [](HomeView& v) -> QObject* { return v.get_hang_up_call_btn(); }},
        {"get_gain_spin_box", "spinBox_3", [](HomeView& v) -> QObject* { return v.get_gain_spin_box(); }},
        {"get_gain_plus_btn", "pushButton_18", [](HomeView& v) -> QObject* { return v.get_gain_plus_btn(); }},
        {"get_gain_minus_btn", "pushButton_17", [](HomeView& v) -> QObject* { return v.get_gain_minus_btn(); }},
        {"get_avrcp_play_lb", "label_15", [](HomeView& v) -> QObject* { return v.get_avrcp_play_lb(); }},
        {"get_avrcp_pause_lb", "label_16", [](HomeView& v) -> QObject* { return v.get_avrcp_pause_lb(); }},
        {"get_avrcp_vol_plus_lb", "label_17", [](HomeView& v) -> QObject* { return v.get_avrcp_vol_plus_lb(); }},
        {"get_avrcp_vol_minus_lb", "label_18", [](HomeView& v) -> QObject* { return v.get_avrcp_vol_minus_lb(); }},
        {"get_avrcp_previous_lb", "label_19", [](HomeView& v) -> QObject* { return v.get_avrcp_previous_lb(); }},
        {"get_avrcp_next_lb", "label_20", [](HomeView& v) -> QObject* { return v.get_avrcp_next_lb(); }},
        {"get_avrcp_answer_call_lb", "label_21", [](HomeView& v) -> QObject* { return v.get_avrcp_answer_call_lb(); }},
        {"get_avrcp_hang_up_call_lb", "label_22",
         [](HomeView& v) -> QObject* { return v.get_avrcp_hang_up_call_lb(); }},
        {"get_avrcp_voice_assistant_lb", "label_23",
         [](HomeView& v) -> QObject* { return v.get_avrcp_voice_assistant_lb(); }},
        {"get_avrcp_clear_btn", "pushButton_21", [](HomeView& v) -> QObject* { return v.get_avrcp_clear_btn(); }},
        {"get_interaction_textedit_clear_btn", "pushButton_25",
         [](HomeView& v) -> QObject* { return v.get_interaction_textedit_clear_btn(); }},
        {"get_interaction_textedit_hex_cb", "checkBox",
         [](HomeView& v) -> QObject* { return v.get_interaction_textedit_hex_cb(); }},
        {"get_interaction_wrap_cb", "checkBox_5", [](HomeView& v) -> QObject* { return v.get_interaction_wrap_cb(); }},
        {"get_scroll_to_latest_log_cb", "checkBox_4",
         [](HomeView& v) -> QObject* { return v.get_scroll_to_latest_log_cb(); }},
        {"get_interaction_textedit", "textEdit", [](HomeView& v) -> QObject* { return v.get_interaction_textedit(); }},
        {"get_interaction_lineedit", "lineEdit_13",
         [](HomeView& v) -> QObject* { return v.get_interaction_lineedit(); }},
        {"get_interaction_send_btn", "pushButton_26",
         [](HomeView& v) -> QObject* { return v.get_interaction_send_btn(); }},
        {"get_send_cmd_mode_btn", "toolButton_8", [](HomeView& v) -> QObject* { return v.get_send_cmd_mode_btn(); }},
        {"get_refresh_btn", "pushButton_2", [](HomeView& v) -> QObject* { return v.get_refresh_btn(); }},
        {"get_name_lineedit", "lineEdit_3", [](HomeView& v) -> QObject* { return v.get_name_lineedit(); }},
        {"get_address_lineedit", "lineEdit_4", [](HomeView& v) -> QObject* { return v.get_address_lineedit(); }},
        {"get_state_lineedit", "lineEdit_5", [](HomeView& v) -> QObject* { return v.get_state_lineedit(); }},
        {"get_a2dp_lineedit", "lineEdit_6", [](HomeView& v) -> QObject* { return v.get_a2dp_lineedit(); }},
        {"get_hfp_lineedit", "lineEdit_14", [](HomeView& v) -> QObject* { return v.get_hfp_lineedit(); }},
        {"get_avrcp_lineedit", "lineEdit_15", [](HomeView& v) -> QObject* { return v.get_avrcp_lineedit(); }},
        {"get_sample_rate_lineedit", "lineEdit_7",
         [](HomeView& v) -> QObject* { return v.get_sample_rate_lineedit(); }},
        {"get_rssi_btn", "pushButton_22", [](HomeView& v) -> QObject* { return v.get_rssi_btn(); }},
        {"get_rssi_lineedit", "lineEdit_8", [](HomeView& v) -> QObject* { return v.get_rssi_lineedit(); }},
        {"get_power_btn", "pushButton_23", [](HomeView& v) -> QObject* { return v.get_power_btn(); }},
        {"get_power_lineedit", "lineEdit_9", [](HomeView& v) -> QObject* { return v.get_power_lineedit(); }},
        {"get_spp_ch_btn", "pushButton_24", [](HomeView& v) -> QObject* { return v.get_spp_ch_btn(); }},
        {"get_spp_ch_lineedit", "lineEdit_10", [](HomeView& v) -> QObject* { return v.get_spp_ch_lineedit(); }},
        {"get_quick_cmd_table", "tableWidget", [](HomeView& v) -> QObject* { return v.get_quick_cmd_table(); }},
        {"get_quick_cmd_current_json_file_lb", "label",
         [](HomeView& v) -> QObject* { return v.get_quick_cmd_current_json_file_lb(); }},
        {"get_quick_cmd_save_as_btn", "toolButton_2",
         [](HomeView& v) -> QObject* { return v.get_quick_cmd_save_as_btn(); }},
        {"get_quick_cmd_save_btn", "toolButton_6", [](HomeView& v) -> QObject* { return v.get_quick_cmd_save_btn(); }},
        {"get_quick_cmd_open_btn", "toolButton_7", [](HomeView& v) -> QObject* { return v.get_quick_cmd_open_btn(); }},
    };
    for (const auto& [getter, name, call] : getters) {
        SCOPED_TRACE(getter);
        // The first result is kept and compared with that of a second call, so a getter that made
        // a new object each time would fail.
        QObject* first = call(view);
        ASSERT_NE(first, nullptr);
        // Ties the getter to one widget of the form: two getters of the same type that were mixed
        // up would give the wrong name here.
        EXPECT_EQ(first->objectName(), name);
        EXPECT_EQ(call(view), first);
    }
    // Counts the entries of the list above, not the getters of the class. Whoever adds or removes
    // an entry has to change the number as well.
    EXPECT_EQ(getters.size(), 86);
}

TEST_F(View, RadioButtonsExcludeEachOtherAndTheClassicSearchesAreGrouped)
{
    // The dock is disabled at the start, and click() does nothing on a disabled button, so the
    // radio buttons could not be switched without this.
    view.get_a2dp_hfp_control_dock()->setEnabled(true);
    view.get_hfp_radio_btn()->click();
    EXPECT_FALSE(view.get_a2dp_radio_btn()->isChecked());
    view.get_a2dp_radio_btn()->click();
    EXPECT_FALSE(view.get_hfp_radio_btn()->isChecked());

    tessara::ToggleButton* quick = view.get_quick_search_blue_btn();
    tessara::ToggleButton* search = view.get_search_blue_btn();
    // The list is compared in order, with the quick search first.
    EXPECT_EQ(view.search_button_group()->buttons(), (QList<tessara::ToggleButton*>{quick, search}));
    QTest::mouseClick(quick, Qt::LeftButton);
    EXPECT_EQ(quick->text(), "Stop");
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_TRUE(search->isChecked());
    EXPECT_EQ(search->text(), "Stop");
    // Turning the second search on turns the first one off, and the caption must go back with the
    // state.
    EXPECT_FALSE(quick->isChecked());
    EXPECT_EQ(quick->text(), "Quick Search");
    // The LE Audio searches may be on together.
    QTest::mouseClick(view.get_quick_search_le_blue_btn(), Qt::LeftButton);
    QTest::mouseClick(view.get_search_le_blue_btn(), Qt::LeftButton);
    EXPECT_TRUE(view.get_quick_search_le_blue_btn()->isChecked());
    EXPECT_TRUE(view.get_search_le_blue_btn()->isChecked());
    // No presenter is connected, so this shows that the caption follows the button's own state;
    // nothing is sent and no row is needed.
    QTest::mouseClick(view.get_connect_blue_btn(), Qt::LeftButton);
    EXPECT_EQ(view.get_connect_blue_btn()->text(), "Disconnect");
    QTest::mouseClick(view.get_connect_blue_btn(), Qt::LeftButton);
    EXPECT_EQ(view.get_connect_blue_btn()->text(), "Connect");
}

TEST_F(View, BusyStateAndStatusTexts)
{
    QStatusBar* bar = view.statusBar();
    // Called twice on purpose: the state is a plain flag, so the single call with false below is
    // enough to enable the window again.
    view.set_running_status(true);
    view.set_running_status(true);
    EXPECT_FALSE(view.isEnabled());
    EXPECT_EQ(bar->currentMessage(), "Running...");
    view.set_running_status(false);  // not counted
    EXPECT_TRUE(view.isEnabled());
    EXPECT_EQ(bar->currentMessage(), "Idle");
    EXPECT_FALSE(view.get_a2dp_hfp_control_dock()->isEnabled());  // keeps its own state

    view.set_running_status(true);
    // A message replaces the text in the bar and nothing else; the window stays disabled until the
    // busy state itself ends.
    emit tessara::MessageWidgetSignalBus::instance().show_status_message("Step 2 of 5");
    EXPECT_EQ(bar->currentMessage(), "Step 2 of 5");
    EXPECT_FALSE(view.isEnabled());
    // Puts the known text "Idle" back, against which the worker's message is checked next.
    view.set_running_status(false);

    // From a worker: queued to the GUI thread, shown without time-out.
    std::thread([] { emit tessara::MessageWidgetSignalBus::instance().show_status_message("from a worker"); }).join();
    // The worker has ended by now, and join() does not run the event loop. A message handled on
    // the worker's own thread would therefore already be in the bar.
    EXPECT_EQ(bar->currentMessage(), "Idle");  // not yet: it waits in the queue
    // Waits while running the event loop, which is what delivers the queued message.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->currentMessage() == "from a worker"; }, 5000));
}

TEST_F(View, ThePlayFlagSaysWhetherToOfferPlay)
{
    EXPECT_FALSE(view.get_is_audio_playing());
    // Icons cannot be compared with each other, so each is drawn at one size and the images are
    // compared.
    const QImage play = QIcon(":/icons/images/Play.png").pixmap(28).toImage();
    const QImage pause = QIcon(":/icons/images/Pause.png").pixmap(28).toImage();
    // If the two pictures were equal, or both failed to load, the checks below could not tell the
    // states apart.
    ASSERT_NE(play, pause);
    EXPECT_EQ(view.get_play_device_btn()->icon().pixmap(28).toImage(), play);
    // The argument says whether the button offers to play, so it is the reverse of the playing
    // state: false shows the pause picture and makes get_is_audio_playing() return true.
    view.set_play_device_btn_playing(false);
    EXPECT_TRUE(view.get_is_audio_playing());
    EXPECT_EQ(view.get_play_device_btn()->icon().pixmap(28).toImage(), pause);
    view.set_play_device_btn_playing(true);
    EXPECT_FALSE(view.get_is_audio_playing());
    EXPECT_EQ(view.get_play_device_btn()->icon().pixmap(28).toImage(), play);
}

TEST_F(View, TheBanner)
{
    // Asserted first, because the lines below go through this pointer.
    Banner* banner = view.banner();
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->parentWidget(), get<QToolBar>("toolBar"));
    EXPECT_EQ(banner->objectName(), "banner");
    // Written as a number, whereas the toolbar's height is compared with Banner::HEIGHT; a change
    // of that constant has to be made here too.
    EXPECT_EQ(banner->height(), 48);
    EXPECT_EQ(banner->software_name->text(), "Tessara");
    EXPECT_TRUE(banner->software_name->font().bold());
    EXPECT_EQ(banner->software_name->font().pointSize(), 16);
    EXPECT_EQ(banner->software_logo->height(), 48);
    // The picture is smaller than its label, 32 pixels within 48, while the company logo below
    // takes up the full height.
    EXPECT_EQ(banner->software_logo->pixmap().height(), 32);
    EXPECT_EQ(banner->company_logo->height(), 48);
    EXPECT_EQ(banner->company_logo->pixmap().height(), 48);
    // The label is exactly as wide as its picture, so it adds no space at the sides.
    EXPECT_EQ(banner->company_logo->width(), banner->company_logo->pixmap().width());
}

TEST_F(View, PixelsOfTheBannerDocksAndFields)
{
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // One picture of the window serves the whole test. Widget positions are used as pixel
    // positions in it, which agrees only when the device pixel ratio is 1.
    const QImage shot = view.grab().toImage();
    // Turns a point inside a widget into a point of the picture; without a point it gives the
    // widget's upper left corner.
    const auto in_view = [&](const QWidget* w, QPoint p = {}) { return w->mapTo(&view, p); };
    // The banner's ground, clear of the logos and the name.
    Banner* banner = view.banner();
    // Halfway across and four pixels down, which stays clear of what the banner draws.
    const QPoint ground = in_view(banner, {banner->width() / 2, 4});
    EXPECT_EQ(at(shot, ground), QColor("#0a447f"));
    // Two pixels from the right end and 24 down, the middle of the 48 pixels, so the colour has to
    // reach across the whole toolbar.
    EXPECT_EQ(at(shot, in_view(get<QToolBar>("toolBar"), {get<QToolBar>("toolBar")->width() - 2, 24})),
              QColor("#0a447f"));
    // Each dock's content: #f8f9fa inside a 2 px #393E46 border; children keep their own look.
    for (QWidget* contents : {get<QWidget>("dockWidgetContents_5"), get<QWidget>("dockWidgetContents_6"),
                              get<QWidget>("dockWidgetContents_7"), get<QWidget>("dockWidgetContents_8")}) {
        SCOPED_TRACE(contents->objectName().toStdString());
        // Halfway down the left edge, away from the corners.
        const int mid = contents->height() / 2;
        EXPECT_EQ(at(shot, in_view(contents, {0, mid})), QColor("#393E46"));
        EXPECT_EQ(at(shot, in_view(contents, {1, mid})), QColor("#393E46"));
        // The border takes the columns 0 and 1, so column 4 lies within the ground. A child widget
        // placed that far to the left would cover the sample.
        EXPECT_EQ(at(shot, in_view(contents, {4, mid})), QColor("#f8f9fa"));
    }
    // Taken near the top of a button, above its caption: the style of the dock's content must not
    // pass on to the widgets inside it.
    EXPECT_NE(at(shot, in_view(get<QPushButton>("pushButton"), {get<QPushButton>("pushButton")->width() / 2, 3})),
              QColor("#f8f9fa"));
    // Fields and counters: rgb(67, 132, 183).
    for (QWidget* w : std::initializer_list<QWidget*>{get<QLineEdit>("lineEdit_3"), get<QLineEdit>("lineEdit_7"),
                                                      get<QLabel>("label_15"), get<QLabel>("label_23")}) {
        // Four pixels in from the upper right corner, so that neither the frame nor the text is
        // hit.
        EXPECT_EQ(at(shot, in_view(w, {w->width() - 4, 4})), QColor(67, 132, 183)) << w->objectName().toStdString();
    }
}
