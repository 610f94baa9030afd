/*
 * Builds the widget tree of the main window: a central console, five docks, a menu bar, a status
 * bar and a tool bar. setupUi creates the widgets through the small helpers, keeps them in members
 * of Ui_MainWindow and finally calls retranslateUi for the texts. That second step looks up header
 * items, table cells and tabs, so it depends on the first having created them. Ownership follows
 * Qt's parent chain up to the window. No signals are connected here; the result is a form with
 * starting values for other code to drive.
 */
#include "interfaces/home_form.h"

#include "components/search_blue_table/search_blue_table.h"
#include "components/search_blue_table/search_le_blue_table.h"
#include "resource_bundle.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"
#include "widgets/toggle_button.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QIcon>
#include <QSpacerItem>

namespace ui_home {
namespace {

// Pixels between neighbouring items, applied by both layout_of and inner_layout so that nested
// rows match their outer layout.
constexpr int spacing = 8;
// Outer margins in pixels: this one for the central widget, the dock contents and the A2DP and HFP
// panels, page_margin for the two search pages.
constexpr int content_margin = 12;
constexpr int page_margin = 8;

// Gives the plain tr() calls below one fixed context, "MainWindow". A text without a translation
// comes back as it was passed in.
QString tr(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// Makes a layout and installs it on parent through the layout's constructor. The parent must not
// have a layout yet, or Qt prints a warning and does not install the new one. The same margin is
// used on the four sides.
template <typename Layout>
Layout* layout_of(QWidget* parent, const char* name, int margin)
{
    auto* layout = new Layout(parent);
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(margin, margin, margin, margin);
    return layout;
}

// Makes a layout that goes inside another one. It has no owner until addLayout takes it, so each
// result has to be placed. No margins are set, because Qt gives a nested layout none by default.
template <typename Layout>
Layout* inner_layout(const char* name)
{
    auto* layout = new Layout;
    layout->setObjectName(QString::fromLatin1(name));
    layout->setSpacing(spacing);
    return layout;
}

// W needs a constructor that takes the parent widget. The parent deletes the new widget, so
// callers keep a plain pointer and must not free it themselves.
template <typename W>
W* make(QWidget* parent, const char* name)
{
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The icon argument is a resource path. A path that does not resolve gives an empty icon rather
// than an error, so a misspelt one shows up only on screen. The size of the button itself is left
// to the caller.
QToolButton* icon_button(QWidget* parent, const char* name, const char* icon, int icon_size)
{
    auto* button = make<QToolButton>(parent, name);
    button->setIcon(QIcon(QString::fromLatin1(icon)));
    button->setIconSize(QSize(icon_size, icon_size));
    return button;
}

// Takes up free width: 40 by 20 is just the size hint, and the Expanding policy lets it grow. The
// layout that receives it through addItem owns it, so each place needs a new spacer.
QSpacerItem* h_stretch()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The vertical counterpart of h_stretch. One above and one below a group keep the group centred in
// height, as around the A2DP and HFP choices.
QSpacerItem* v_stretch()
{
    return new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

// Setting DockWidgetMovable alone means the user can drag a dock to another place but can neither
// close nor float it. The horizontal policy is Fixed, so the width follows the size hint of the
// contents, and the caller chooses the vertical policy.
QDockWidget* make_dock(QMainWindow* window, const char* name, QSizePolicy::Policy vertical)
{
    auto* dock = make<QDockWidget>(window, name);
    dock->setFeatures(QDockWidget::DockWidgetMovable);
    dock->setSizePolicy(QSizePolicy::Fixed, vertical);
    return dock;
}

// Has no parent at first; QDockWidget::setWidget takes ownership later. The name must also appear
// in the style sheet set in setupUi, or the contents lose their border and background.
QWidget* make_dock_contents(const char* name)
{
    auto* contents = new QWidget;
    contents->setObjectName(QString::fromLatin1(name));
    return contents;
}

// A push button for the row above a result table, with the fixed width of 99 that page_toggle also
// uses, so the buttons of a row come out equal.
QPushButton* page_button(QWidget* parent, const char* name)
{
    auto* button = make<QPushButton>(parent, name);
    button->setFixedWidth(99);
    button->setMinimumHeight(32);
    return button;
}

// The same measures as page_button on a ToggleButton. A change to one size has to be made in both
// functions to keep the row even.
tessara::ToggleButton* page_toggle(QWidget* parent, const char* name)
{
    auto* button = make<tessara::ToggleButton>(parent, name);
    button->setFixedWidth(99);
    button->setMinimumHeight(32);
    return button;
}

/// The result table as the form has it: one placeholder row (texts set by
/// retranslateUi), no horizontal scroll bar, word wrap off.
void finish_result_table(QTableWidget* table)
{
    // The column and row counts come before the items that depend on them: QTableWidget does not
    // store a header item or a cell that lies outside its current size.
    table->setColumnCount(4);
    for (int column = 0; column < 4; ++column) {
        // An empty item is enough. Without one, horizontalHeaderItem(column) would return null and
        // the setText call in retranslateUi would crash.
        table->setHorizontalHeaderItem(column, new QTableWidgetItem);
    }
    table->setRowCount(1);
    table->setVerticalHeaderItem(0, new QTableWidgetItem);
    auto* address = new QTableWidgetItem;
    // The flag is added to the existing ones, so the cell stays selectable and enabled. It is row
    // 0 of the Address column, where retranslateUi writes "Enter Address". The other three cells
    // of the row get no item here, so code reading them must allow for a null item.
    address->setFlags(address->flags() | Qt::ItemIsEditable);
    table->setItem(0, 1, address);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // With sorting on, filling a cell can move its row at once, and the next setItem for the same
    // row number would then hit a different row.
    table->setSortingEnabled(false);
    table->setWordWrap(false);
    table->horizontalHeader()->setMinimumSectionSize(25);
    // The last column takes the width left over by the others, which fits a table without a
    // horizontal scroll bar. No section can be dragged narrower than the 25 pixels set above.
    table->horizontalHeader()->setStretchLastSection(true);
}

/// A search page: six buttons above a result table.
struct PageNames {
    // Filled by position from the brace lists in setupUi: the page, its layout, the button row,
    // then the buttons from left to right. The fields share one type, so the compiler does not
    // notice two swapped names; keep the order here and there in step.
    const char* page;
    const char* layout;
    const char* row;
    const char* search;
    const char* quick;
    const char* connect;
    const char* spp;
    const char* reset;
    const char* settings;
};

// Has a QLineEdit selector, so the colours and the left padding apply to line edits and not to
// other kinds of widget below the field.
const QString field_style =
    QStringLiteral("QLineEdit { background-color: rgb(67, 132, 183); color: rgb(199, 224, 244); padding-left: 12px; }");
// Bare declarations without a selector apply to the label that gets them. The colours are the same
// pair as in field_style, so the two strings should change together.
const QString counter_style = QStringLiteral("background-color: rgb(67, 132, 183); color: rgb(199, 224, 244);");

// A box that shows a value: the user can select the text but not edit it, and has no right-click
// menu. Code can still change it with setText. The minimum height of 28 equals that of caption,
// which keeps a label level with its field.
QLineEdit* fact_field(QWidget* parent, const char* name, int width)
{
    auto* field = make<QLineEdit>(parent, name);
    field->setReadOnly(true);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setMinimumHeight(28);
    field->setFixedWidth(width);
    field->setStyleSheet(field_style);
    return field;
}

// The label beside a fact_field. Its text stays empty until retranslateUi runs.
QLabel* caption(QWidget* parent, const char* name)
{
    auto* label = make<QLabel>(parent, name);
    label->setMinimumHeight(28);
    return label;
}

// The button to the right of a field in dock 4. Its width of 94 enters into the width of the two
// long fields of that dock, so changing it shifts their right edges apart.
QPushButton* fact_button(QWidget* parent, const char* name)
{
    auto* button = make<QPushButton>(parent, name);
    button->setFixedWidth(94);
    button->setMinimumHeight(30);
    return button;
}

// A picture label for the top row of the AVRCP grid. The Expanding policy lets the columns spread
// over the width of the dock. The pixmap is drawn at its own size, since the label is not told to
// scale it.
QLabel* avrcp_icon(QWidget* parent, const char* name, const char* icon)
{
    auto* label = make<QLabel>(parent, name);
    label->setPixmap(QPixmap(QString::fromLatin1(icon)));
    label->setAlignment(Qt::AlignCenter);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    label->setMinimumHeight(40);
    return label;
}

// The number under an AVRCP icon. It is created empty, and retranslateUi writes the first "0".
QLabel* avrcp_counter(QWidget* parent, const char* name)
{
    auto* label = make<QLabel>(parent, name);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(counter_style);
    return label;
}

}  // namespace

// Works from the window inwards: resources, window, actions, central console, the five docks in
// order, tool bar, menus, and last the texts. Each dock follows the same path: make the dock and
// its contents, lay out the children, pass the contents to setWidget, then add the dock to an
// area. MainWindow must not be null, and as the code creates everything afresh, one call per
// window is what it is made for.
void Ui_MainWindow::setupUi(QMainWindow* MainWindow)
{
    // Comes before the first icon, because the ":/" paths used below are looked up in Qt's
    // resource system at the moment an icon or pixmap is made.
    tessara::init_resources();
    // A name the caller has already given the window is kept.
    if (MainWindow->objectName().isEmpty()) {
        MainWindow->setObjectName(QStringLiteral("MainWindow"));
    }
    MainWindow->resize(1555, 883);
    // The window opens 1555 wide and may shrink by just 5 pixels, which leaves room for the
    // fixed-width docks on both sides of the console. The height has no such limit here.
    MainWindow->setMinimumWidth(1550);
    // Scoped by object name: the border and background stay on the dock
    // contents and do not reach their children.
    MainWindow->setStyleSheet(
        QStringLiteral("#dockWidgetContents_5, #dockWidgetContents_4, #dockWidgetContents_6, #dockWidgetContents_7, "
                       "#dockWidgetContents_8 { border: 2px solid #393E46; border-radius: 5px; "
                       "background-color: #f8f9fa; }"));

    // Menu actions.
    actionENC_Tool = new QAction(MainWindow);
    // The actions start with an icon and a name only. They get their texts in retranslateUi and
    // appear in a menu once the addAction calls near the end have run.
    actionENC_Tool->setObjectName(QStringLiteral("actionENC_Tool"));
    actionENC_Tool->setIcon(QIcon(QStringLiteral(":/icons/images/headphones.png")));
    actionUpgrade_Equipment = new QAction(MainWindow);
    actionUpgrade_Equipment->setObjectName(QStringLiteral("actionUpgrade_Equipment"));
    actionUpgrade_Equipment->setIcon(QIcon(QStringLiteral(":/icons/images/upgrade.png")));
    actionWav_Test_Tool = new QAction(MainWindow);
    actionWav_Test_Tool->setObjectName(QStringLiteral("actionWav_Test_Tool"));
    actionWav_Test_Tool->setIcon(QIcon(QStringLiteral(":/icons/images/wave.png")));
    actionBLE_Tool = new QAction(MainWindow);
    actionBLE_Tool->setObjectName(QStringLiteral("actionBLE_Tool"));
    actionBLE_Tool->setIcon(QIcon(QStringLiteral(":/ble/images/ble/Bluetooth.svg")));
    actionView_Setting = new QAction(MainWindow);
    actionView_Setting->setObjectName(QStringLiteral("actionView_Setting"));
    actionView_Setting->setIcon(QIcon(QStringLiteral(":/icons/images/eye.png")));

    // Central console.
    centralwidget = make<QWidget>(MainWindow, "centralwidget");
    // The console is a column of three rows: options, the text area and the send line. The text
    // area is the part with an expanding height, so it receives the spare space.
    verticalLayout = layout_of<QVBoxLayout>(centralwidget, "verticalLayout", content_margin);
    horizontalLayout = inner_layout<QHBoxLayout>("horizontalLayout");
    pushButton_25 = make<QPushButton>(centralwidget, "pushButton_25");
    pushButton_25->setMinimumHeight(30);
    horizontalLayout->addWidget(pushButton_25);
    // Pushes the check boxes to the right edge and leaves the button at the left.
    horizontalLayout->addItem(h_stretch());
    checkBox = make<QCheckBox>(centralwidget, "checkBox");
    checkBox->setMinimumHeight(30);
    horizontalLayout->addWidget(checkBox);
    checkBox_5 = make<QCheckBox>(centralwidget, "checkBox_5");
    horizontalLayout->addWidget(checkBox_5);
    checkBox_4 = make<QCheckBox>(centralwidget, "checkBox_4");
    checkBox_4->setMinimumHeight(30);
    // Set before other code can connect to this box, so no slot hears about the starting state.
    // Code that depends on it has to read isChecked() once after setupUi.
    checkBox_4->setChecked(true);
    horizontalLayout->addWidget(checkBox_4);
    verticalLayout->addLayout(horizontalLayout);
    textEdit = make<QTextEdit>(centralwidget, "textEdit");
    // Agrees with checkBox_5, labelled "wrap", which starts unticked. If one starting state
    // changes, the other has to follow.
    textEdit->setLineWrapMode(QTextEdit::NoWrap);
    textEdit->setMinimumWidth(200);
    textEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout->addWidget(textEdit);
    horizontalLayout_2 = inner_layout<QHBoxLayout>("horizontalLayout_2");
    toolButton_8 = make<tessara::DisplayModeButton>(centralwidget, "toolButton_8");
    toolButton_8->setIcon(QIcon(QStringLiteral(":/icons/images/View More.png")));
    // The icon of 38 fits the minimum button size of 40, and the input line and its button use the
    // same minimum height of 40, so the row is level.
    toolButton_8->setIconSize(QSize(38, 38));
    toolButton_8->setMinimumSize(40, 40);
    toolButton_8->setCheckable(false);
    horizontalLayout_2->addWidget(toolButton_8);
    lineEdit_13 = make<QLineEdit>(centralwidget, "lineEdit_13");
    lineEdit_13->setMinimumHeight(40);
    horizontalLayout_2->addWidget(lineEdit_13);
    pushButton_26 = make<QPushButton>(centralwidget, "pushButton_26");
    pushButton_26->setMinimumHeight(40);
    horizontalLayout_2->addWidget(pushButton_26);
    verticalLayout->addLayout(horizontalLayout_2);
    MainWindow->setCentralWidget(centralwidget);

    statusbar = make<QStatusBar>(MainWindow, "statusbar");
    MainWindow->setStatusBar(statusbar);

    menubar = make<QMenuBar>(MainWindow, "menubar");
    // Being a child of the menu bar gives a menu an owner but does not show it. It becomes visible
    // when its menuAction() is added to the bar at the end of setupUi.
    menuTools = make<QMenu>(menubar, "menuTools");
    menuSettings = make<QMenu>(menubar, "menuSettings");
    MainWindow->setMenuBar(menubar);

    // Dock 1, "1.Connect".
    dockWidget_5 = make_dock(MainWindow, "dockWidget_5", QSizePolicy::Preferred);
    dockWidgetContents_5 = make_dock_contents("dockWidgetContents_5");
    verticalLayout_3 = layout_of<QVBoxLayout>(dockWidgetContents_5, "verticalLayout_3", content_margin);
    horizontalLayout_3 = inner_layout<QHBoxLayout>("horizontalLayout_3");
    label_8 = make<QLabel>(dockWidgetContents_5, "label_8");
    label_8->setMinimumWidth(99);
    horizontalLayout_3->addWidget(label_8);
    comboBox = make<QComboBox>(dockWidgetContents_5, "comboBox");
    // A blank entry to hold the place: retranslateUi sets the text of index 0, and setItemText
    // does nothing for an index that does not exist. As the first entry it also becomes the
    // current one.
    comboBox->addItem(QString());
    comboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    comboBox->setMinimumHeight(32);
    horizontalLayout_3->addWidget(comboBox);
    pushButton = make<QPushButton>(dockWidgetContents_5, "pushButton");
    pushButton->setMinimumHeight(32);
    horizontalLayout_3->addWidget(pushButton);
    verticalLayout_3->addLayout(horizontalLayout_3);
    line_2 = make<QFrame>(dockWidgetContents_5, "line_2");
    line_2->setFrameShape(QFrame::HLine);
    line_2->setFrameShadow(QFrame::Sunken);
    verticalLayout_3->addWidget(line_2);
    tabWidget = make<QTabWidget>(dockWidgetContents_5, "tabWidget");

    // Builds one search page and stores its widgets in the caller's members, which is why the
    // pointers are taken by reference. The table comes in ready-made because the two pages use
    // different table classes. tabWidget must already exist, since the finished page is added to
    // it as the last step.
    const auto build_page = [this](const PageNames& names, QTableWidget* table, QWidget*& page,
                                   QVBoxLayout*& page_layout, QHBoxLayout*& row, tessara::ToggleButton*& search,
                                   tessara::ToggleButton*& quick, tessara::ToggleButton*& connect,
                                   tessara::ToggleButton*& spp, QPushButton*& reset, QToolButton*& settings) {
        // Made without a parent, as addTab takes the page over at the end of the lambda.
        page = new QWidget;
        page->setObjectName(QString::fromLatin1(names.page));
        page_layout = layout_of<QVBoxLayout>(page, names.layout, page_margin);
        row = inner_layout<QHBoxLayout>(names.row);
        search = page_toggle(page, names.search);
        quick = page_toggle(page, names.quick);
        connect = page_toggle(page, names.connect);
        spp = page_toggle(page, names.spp);
        reset = page_button(page, names.reset);
        settings = icon_button(page, names.settings, ":/icons/images/Settings.png", 25);
        settings->setMinimumHeight(32);
        // The list type is spelled out because the elements have three different pointer types,
        // from which a plain brace list could not deduce a common one. The order is the order on
        // screen.
        for (QWidget* w : std::initializer_list<QWidget*>{search, quick, connect, spp, reset, settings}) {
            row->addWidget(w);
        }
        page_layout->addLayout(row);
        // The table was created without a parent, so this is where it gets an owner. It is then
        // prepared and placed below the button row.
        table->setParent(page);
        finish_result_table(table);
        page_layout->addWidget(table);
        // The title is empty for now; retranslateUi finds the tab again through the page pointer,
        // not through a fixed index.
        tabWidget->addTab(page, QString());
    };
    tableWidget_2 = new tessara::SearchBlueTable;
    tableWidget_2->setObjectName(QStringLiteral("tableWidget_2"));
    // Two parallel lists: first the object names, then the members in the same order. For example,
    // "pushButton_11" is the seventh name, so it goes into names.spp, and the member pushButton_11
    // is passed as spp. Swapping two toggles in one list still compiles but leaves a widget whose
    // object name differs from its member.
    build_page({"tab", "verticalLayout_4", "horizontalLayout_4", "pushButton_8", "pushButton_9", "pushButton_10",
                "pushButton_11", "pushButton_12", "toolButton_3"},
               tableWidget_2, tab, verticalLayout_4, horizontalLayout_4, pushButton_8, pushButton_9, pushButton_10,
               pushButton_11, pushButton_12, toolButton_3);
    tableWidget_3 = new tessara::SearchLEBlueTable;
    tableWidget_3->setObjectName(QStringLiteral("tableWidget_3"));
    // The button numbers do not run on here: pushButton_13 is the search toggle, and quick,
    // connect, spp and reset are 27 to 30.
    build_page({"tab_2", "verticalLayout_5", "horizontalLayout_5", "pushButton_13", "pushButton_27", "pushButton_28",
                "pushButton_29", "pushButton_30", "toolButton_5"},
               tableWidget_3, tab_2, verticalLayout_5, horizontalLayout_5, pushButton_13, pushButton_27, pushButton_28,
               pushButton_29, pushButton_30, toolButton_5);
    verticalLayout_3->addWidget(tabWidget);
    // Done after the contents have their layout. Qt asks for this order, because a layout added
    // after setWidget can leave the contents invisible unless they are shown explicitly.
    dockWidget_5->setWidget(dockWidgetContents_5);
    // Docks added to the same area line up from top to bottom in the order of these calls, so
    // docks 1, 2 and 3 form the left column and docks 4 and 5 the right one.
    MainWindow->addDockWidget(Qt::LeftDockWidgetArea, dockWidget_5);

    // Dock 2, "2.A2DP&&HFP Control".
    dockWidget_4 = make_dock(MainWindow, "dockWidget_4", QSizePolicy::Preferred);
    // Disabling the dock greys out its children too. Enabling it later gives each child back its
    // own state, so checkBox_2 and checkBox_3, which are disabled separately below, stay grey
    // until they are enabled themselves.
    dockWidget_4->setEnabled(false);
    dockWidgetContents_4 = make_dock_contents("dockWidgetContents_4");
    verticalLayout_6 = layout_of<QVBoxLayout>(dockWidgetContents_4, "verticalLayout_6", content_margin);
    horizontalLayout_6 = inner_layout<QHBoxLayout>("horizontalLayout_6");
    verticalLayout_7 = inner_layout<QVBoxLayout>("verticalLayout_7");
    verticalLayout_7->addItem(v_stretch());
    radioButton = make<QRadioButton>(dockWidgetContents_4, "radioButton");
    radioButton->setChecked(true);
    verticalLayout_7->addWidget(radioButton);
    checkBox_2 = make<QCheckBox>(dockWidgetContents_4, "checkBox_2");
    checkBox_2->setChecked(true);
    checkBox_2->setEnabled(false);
    verticalLayout_7->addWidget(checkBox_2);
    verticalLayout_7->addItem(v_stretch());
    horizontalLayout_6->addLayout(verticalLayout_7);
    // A widget rather than a bare layout, so the A2DP controls can be disabled or hidden with one
    // call. hfp_widget plays the same part for HFP.
    a2dp_widget = make<QWidget>(dockWidgetContents_4, "a2dp_widget");
    verticalLayout_8 = layout_of<QVBoxLayout>(a2dp_widget, "verticalLayout_8", content_margin);
    horizontalLayout_7 = inner_layout<QHBoxLayout>("horizontalLayout_7");
    label_4 = make<QLabel>(a2dp_widget, "label_4");
    horizontalLayout_7->addWidget(label_4);
    horizontalLayout_7->addItem(h_stretch());
    lineEdit = make<QLineEdit>(a2dp_widget, "lineEdit");
    lineEdit->setReadOnly(true);
    lineEdit->setContextMenuPolicy(Qt::NoContextMenu);
    // The same 300 as the combo box in the row below. Both rows end in a box of this width and a
    // button of 32, so the right-aligned parts line up.
    lineEdit->setFixedWidth(300);
    lineEdit->setMinimumHeight(30);
    horizontalLayout_7->addWidget(lineEdit);
    toolButton = icon_button(a2dp_widget, "toolButton", ":/icons/images/Add File.png", 28);
    toolButton->setFixedSize(32, 32);
    horizontalLayout_7->addWidget(toolButton);
    verticalLayout_8->addLayout(horizontalLayout_7);
    horizontalLayout_8 = inner_layout<QHBoxLayout>("horizontalLayout_8");
    label_3 = make<QLabel>(a2dp_widget, "label_3");
    horizontalLayout_8->addWidget(label_3);
    horizontalLayout_8->addItem(h_stretch());
    toolButton_4 = icon_button(a2dp_widget, "toolButton_4", ":/icons/images/Play.png", 28);
    toolButton_4->setFixedSize(32, 32);
    horizontalLayout_8->addWidget(toolButton_4);
    comboBox_2 = make<QComboBox>(a2dp_widget, "comboBox_2");
    comboBox_2->setFixedWidth(300);
    comboBox_2->setMinimumHeight(28);
    horizontalLayout_8->addWidget(comboBox_2);
    toolButton_9 = icon_button(a2dp_widget, "toolButton_9", ":/icons/images/refresh.png", 28);
    toolButton_9->setFixedSize(32, 32);
    horizontalLayout_8->addWidget(toolButton_9);
    verticalLayout_8->addLayout(horizontalLayout_8);
    horizontalLayout_9 = inner_layout<QHBoxLayout>("horizontalLayout_9");
    label_2 = make<QLabel>(a2dp_widget, "label_2");
    horizontalLayout_9->addWidget(label_2);
    horizontalLayout_9->addItem(h_stretch());
    spinBox_2 = make<QSpinBox>(a2dp_widget, "spinBox_2");
    // The spin box clamps what it is given to this range, from the user as well as from setValue:
    // 16 would become 15. It starts at the top of the range.
    spinBox_2->setRange(0, 15);
    spinBox_2->setValue(15);
    spinBox_2->setAlignment(Qt::AlignCenter);
    spinBox_2->setMinimumSize(80, 30);
    horizontalLayout_9->addWidget(spinBox_2);
    pushButton_14 = make<QPushButton>(a2dp_widget, "pushButton_14");
    pushButton_14->setFixedWidth(166);
    pushButton_14->setMinimumHeight(30);
    horizontalLayout_9->addWidget(pushButton_14);
    pushButton_15 = make<QPushButton>(a2dp_widget, "pushButton_15");
    pushButton_15->setFixedWidth(166);
    pushButton_15->setMinimumHeight(30);
    horizontalLayout_9->addWidget(pushButton_15);
    verticalLayout_8->addLayout(horizontalLayout_9);
    horizontalLayout_6->addWidget(a2dp_widget);
    verticalLayout_6->addLayout(horizontalLayout_6);
    line = make<QFrame>(dockWidgetContents_4, "line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    verticalLayout_6->addWidget(line);
    horizontalLayout_10 = inner_layout<QHBoxLayout>("horizontalLayout_10");
    verticalLayout_9 = inner_layout<QVBoxLayout>("verticalLayout_9");
    verticalLayout_9->addItem(v_stretch());
    // Shares its parent with radioButton, and Qt makes radio buttons of one parent exclusive even
    // when they sit in different layouts. Choosing HFP therefore clears A2DP, which starts chosen.
    // Moving one button into a panel widget would end that link.
    radioButton_2 = make<QRadioButton>(dockWidgetContents_4, "radioButton_2");
    verticalLayout_9->addWidget(radioButton_2);
    checkBox_3 = make<QCheckBox>(dockWidgetContents_4, "checkBox_3");
    checkBox_3->setChecked(true);
    checkBox_3->setEnabled(false);
    verticalLayout_9->addWidget(checkBox_3);
    verticalLayout_9->addItem(v_stretch());
    horizontalLayout_10->addLayout(verticalLayout_9);
    hfp_widget = make<QWidget>(dockWidgetContents_4, "hfp_widget");
    verticalLayout_10 = layout_of<QVBoxLayout>(hfp_widget, "verticalLayout_10", content_margin);
    verticalLayout_10->addItem(v_stretch());
    horizontalLayout_11 = inner_layout<QHBoxLayout>("horizontalLayout_11");
    pushButton_16 = make<QPushButton>(hfp_widget, "pushButton_16");
    pushButton_16->setMaximumWidth(86);
    pushButton_16->setMinimumHeight(30);
    horizontalLayout_11->addWidget(pushButton_16);
    lineEdit_2 = make<QLineEdit>(hfp_widget, "lineEdit_2");
    lineEdit_2->setContextMenuPolicy(Qt::NoContextMenu);
    lineEdit_2->setMinimumHeight(30);
    horizontalLayout_11->addWidget(lineEdit_2);
    verticalLayout_10->addLayout(horizontalLayout_11);
    gridLayout = inner_layout<QGridLayout>("gridLayout");
    label_5 = make<QLabel>(hfp_widget, "label_5");
    label_5->setAlignment(Qt::AlignCenter);
    label_5->setFixedWidth(80);
    pushButton_20 = make<QPushButton>(hfp_widget, "pushButton_20");
    pushButton_19 = make<QPushButton>(hfp_widget, "pushButton_19");
    spinBox_3 = make<QSpinBox>(hfp_widget, "spinBox_3");
    spinBox_3->setValue(10);  // the toolkit's default range, 0 to 99
    spinBox_3->setAlignment(Qt::AlignCenter);
    pushButton_18 = make<QPushButton>(hfp_widget, "pushButton_18");
    pushButton_17 = make<QPushButton>(hfp_widget, "pushButton_17");
    // Laid out as on screen, one inner list for each row, so the position in the list decides the
    // cell and not the order of creation. pushButton_18, for instance, is at r = 1, c = 1, right
    // below pushButton_20. Moving a control means moving it here.
    const QList<QList<QWidget*>> grid{{label_5, pushButton_20, pushButton_19},
                                      {spinBox_3, pushButton_18, pushButton_17}};
    for (int r = 0; r < grid.size(); ++r) {
        for (int c = 0; c < grid[r].size(); ++c) {
            // One fixed height for labels, buttons and the spin box alike, so both rows of the
            // grid are equally tall.
            grid[r][c]->setFixedHeight(30);
            gridLayout->addWidget(grid[r][c], r, c);
        }
    }
    verticalLayout_10->addLayout(gridLayout);
    verticalLayout_10->addItem(v_stretch());
    horizontalLayout_10->addWidget(hfp_widget);
    verticalLayout_6->addLayout(horizontalLayout_10);
    dockWidget_4->setWidget(dockWidgetContents_4);
    MainWindow->addDockWidget(Qt::LeftDockWidgetArea, dockWidget_4);

    // Dock 3, "3.AVRCP".
    dockWidget_6 = make_dock(MainWindow, "dockWidget_6", QSizePolicy::Preferred);
    dockWidgetContents_6 = make_dock_contents("dockWidgetContents_6");
    verticalLayout_11 = layout_of<QVBoxLayout>(dockWidgetContents_6, "verticalLayout_11", content_margin);
    horizontalLayout_12 = inner_layout<QHBoxLayout>("horizontalLayout_12");
    pushButton_21 = make<QPushButton>(dockWidgetContents_6, "pushButton_21");
    pushButton_21->setMinimumHeight(30);
    horizontalLayout_12->addWidget(pushButton_21);
    horizontalLayout_12->addItem(h_stretch());
    verticalLayout_11->addLayout(horizontalLayout_12);
    gridLayout_2 = inner_layout<QGridLayout>("gridLayout_2");
    label_6 = avrcp_icon(dockWidgetContents_6, "label_6", ":/icons/images/Play.png");
    label_7 = avrcp_icon(dockWidgetContents_6, "label_7", ":/icons/images/Pause.png");
    label_34 = avrcp_icon(dockWidgetContents_6, "label_34", ":/icons/images/Plus.png");
    label_35 = avrcp_icon(dockWidgetContents_6, "label_35", ":/icons/images/Minus.png");
    label_9 = avrcp_icon(dockWidgetContents_6, "label_9", ":/icons/images/Rewind Button Round.png");
    label_10 = avrcp_icon(dockWidgetContents_6, "label_10", ":/icons/images/Fast Forward Round.png");
    label_11 = avrcp_icon(dockWidgetContents_6, "label_11", ":/icons/images/Ringer Volume.png");
    label_12 = avrcp_icon(dockWidgetContents_6, "label_12", ":/icons/images/Call Disconnected.png");
    label_36 = avrcp_icon(dockWidgetContents_6, "label_36", ":/icons/images/Phone Message.png");
    label_15 = avrcp_counter(dockWidgetContents_6, "label_15");
    // Setting this on one counter is enough: the nine counters share grid row 1, and the row is as
    // tall as its largest minimum.
    label_15->setMinimumHeight(28);
    label_16 = avrcp_counter(dockWidgetContents_6, "label_16");
    label_17 = avrcp_counter(dockWidgetContents_6, "label_17");
    label_18 = avrcp_counter(dockWidgetContents_6, "label_18");
    label_19 = avrcp_counter(dockWidgetContents_6, "label_19");
    label_20 = avrcp_counter(dockWidgetContents_6, "label_20");
    label_21 = avrcp_counter(dockWidgetContents_6, "label_21");
    label_22 = avrcp_counter(dockWidgetContents_6, "label_22");
    label_23 = avrcp_counter(dockWidgetContents_6, "label_23");
    // The two lists run in step: entries with the same index share a column, the icon in row 0 and
    // its counter in row 1. At index 2, label_34 with the plus icon stands above label_17. The
    // loop counts icons but also indexes counters, so the lists must keep equal lengths, nine each
    // now. retranslateUi repeats the same pairs for the tool tips.
    const QList<QLabel*> icons{label_6, label_7, label_34, label_35, label_9, label_10, label_11, label_12, label_36};
    const QList<QLabel*> counters{label_15, label_16, label_17, label_18, label_19,
                                  label_20, label_21, label_22, label_23};
    for (int column = 0; column < icons.size(); ++column) {
        gridLayout_2->addWidget(icons[column], 0, column);
        gridLayout_2->addWidget(counters[column], 1, column);
    }
    // Row 2 holds just this spacer, which takes the spare height and keeps icons and counters
    // together at the top. Column 4 is the middle of the nine, but a stretch in one column acts on
    // the whole row.
    gridLayout_2->addItem(v_stretch(), 2, 4);
    verticalLayout_11->addLayout(gridLayout_2);
    dockWidget_6->setWidget(dockWidgetContents_6);
    MainWindow->addDockWidget(Qt::LeftDockWidgetArea, dockWidget_6);

    // Dock 4, "4.Connect Message".
    dockWidget_7 = make_dock(MainWindow, "dockWidget_7", QSizePolicy::Fixed);
    dockWidgetContents_7 = make_dock_contents("dockWidgetContents_7");
    verticalLayout_12 = layout_of<QVBoxLayout>(dockWidgetContents_7, "verticalLayout_12", content_margin);
    horizontalLayout_13 = inner_layout<QHBoxLayout>("horizontalLayout_13");
    horizontalLayout_13->addItem(h_stretch());
    pushButton_2 = make<QPushButton>(dockWidgetContents_7, "pushButton_2");
    // The button may be between 476 and 600 wide, and the stretches on either side keep it in the
    // middle of the row.
    pushButton_2->setMinimumSize(476, 30);
    pushButton_2->setMaximumWidth(600);
    // The order of the rules matters. A button being pressed normally has the mouse over it too,
    // so both state rules match with equal weight and the later one wins. With hover last, the
    // pressed background would not show.
    pushButton_2->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #eff6fc; border: 2px solid #c8c8c8; border-radius: 3px; }"
                       "QPushButton:hover { background-color: #deecf9; }"
                       "QPushButton:pressed { background-color: #c7e0f4; border: 2px solid #0078d7; }"));
    horizontalLayout_13->addWidget(pushButton_2);
    horizontalLayout_13->addItem(h_stretch());
    verticalLayout_12->addLayout(horizontalLayout_13);
    horizontalLayout_14 = inner_layout<QHBoxLayout>("horizontalLayout_14");
    horizontalLayout_14->addItem(h_stretch());
    gridLayout_3 = inner_layout<QGridLayout>("gridLayout_3");
    label_24 = caption(dockWidgetContents_7, "label_24");
    lineEdit_3 = fact_field(dockWidgetContents_7, "lineEdit_3", 100);
    label_26 = caption(dockWidgetContents_7, "label_26");
    lineEdit_5 = fact_field(dockWidgetContents_7, "lineEdit_5", 100);
    label_27 = caption(dockWidgetContents_7, "label_27");
    lineEdit_6 = fact_field(dockWidgetContents_7, "lineEdit_6", 100);
    label_28 = caption(dockWidgetContents_7, "label_28");
    lineEdit_14 = fact_field(dockWidgetContents_7, "lineEdit_14", 100);
    label_29 = caption(dockWidgetContents_7, "label_29");
    lineEdit_15 = fact_field(dockWidgetContents_7, "lineEdit_15", 100);
    // The row number is the index in this list, so {label_28, lineEdit_14} at index 3 fills row 3
    // with the label in column 0 and the field in column 1. The numbers in the names do not give
    // the position.
    const QList<std::pair<QLabel*, QLineEdit*>> left{{label_24, lineEdit_3},
                                                     {label_26, lineEdit_5},
                                                     {label_27, lineEdit_6},
                                                     {label_28, lineEdit_14},
                                                     {label_29, lineEdit_15}};
    for (int r = 0; r < left.size(); ++r) {
        gridLayout_3->addWidget(left[r].first, r, 0);
        gridLayout_3->addWidget(left[r].second, r, 1);
    }
    horizontalLayout_14->addLayout(gridLayout_3);
    horizontalLayout_14->addSpacing(12);
    gridLayout_4 = inner_layout<QGridLayout>("gridLayout_4");
    label_25 = caption(dockWidgetContents_7, "label_25");
    // The width comes from the rows below: a field of 100, the spacing of 8 and a button of 94
    // make 202, so a field of 201 fits across both columns without widening the grid. The two long
    // fields span columns 1 and 2, as their rows have no button.
    lineEdit_4 = fact_field(dockWidgetContents_7, "lineEdit_4", 201);
    label_30 = caption(dockWidgetContents_7, "label_30");
    lineEdit_7 = fact_field(dockWidgetContents_7, "lineEdit_7", 201);
    label_31 = caption(dockWidgetContents_7, "label_31");
    lineEdit_8 = fact_field(dockWidgetContents_7, "lineEdit_8", 100);
    pushButton_22 = fact_button(dockWidgetContents_7, "pushButton_22");
    label_32 = caption(dockWidgetContents_7, "label_32");
    lineEdit_9 = fact_field(dockWidgetContents_7, "lineEdit_9", 100);
    pushButton_23 = fact_button(dockWidgetContents_7, "pushButton_23");
    label_33 = caption(dockWidgetContents_7, "label_33");
    lineEdit_10 = fact_field(dockWidgetContents_7, "lineEdit_10", 100);
    pushButton_24 = fact_button(dockWidgetContents_7, "pushButton_24");
    gridLayout_4->addWidget(label_25, 0, 0);
    gridLayout_4->addWidget(lineEdit_4, 0, 1, 1, 2);
    gridLayout_4->addWidget(label_30, 1, 0);
    gridLayout_4->addWidget(lineEdit_7, 1, 1, 1, 2);
    // The rows that end in a button. They start at grid row 2 because the long fields occupy rows
    // 0 and 1; the third entry, with pushButton_24, lands in row 4.
    const QList<std::tuple<QLabel*, QLineEdit*, QPushButton*>> right{{label_31, lineEdit_8, pushButton_22},
                                                                     {label_32, lineEdit_9, pushButton_23},
                                                                     {label_33, lineEdit_10, pushButton_24}};
    for (int r = 0; r < right.size(); ++r) {
        gridLayout_4->addWidget(std::get<0>(right[r]), r + 2, 0);
        gridLayout_4->addWidget(std::get<1>(right[r]), r + 2, 1);
        gridLayout_4->addWidget(std::get<2>(right[r]), r + 2, 2);
    }
    horizontalLayout_14->addLayout(gridLayout_4);
    horizontalLayout_14->addItem(h_stretch());
    verticalLayout_12->addLayout(horizontalLayout_14);
    // Keeps the fields at the top when the dock is taller than they need.
    verticalLayout_12->addItem(v_stretch());
    dockWidget_7->setWidget(dockWidgetContents_7);
    MainWindow->addDockWidget(Qt::RightDockWidgetArea, dockWidget_7);

    // Dock 5, "5.Command".
    dockWidget_8 = make_dock(MainWindow, "dockWidget_8", QSizePolicy::Expanding);
    // The dock asks for an expanding height, while dock 4 above it asks for a fixed one, in favour
    // of the command table when the right side has height to spare.
    dockWidgetContents_8 = make_dock_contents("dockWidgetContents_8");
    verticalLayout_13 = layout_of<QVBoxLayout>(dockWidgetContents_8, "verticalLayout_13", content_margin);
    horizontalLayout_15 = inner_layout<QHBoxLayout>("horizontalLayout_15");
    label = make<QLabel>(dockWidgetContents_8, "label");
    horizontalLayout_15->addWidget(label);
    horizontalLayout_15->addItem(h_stretch());
    toolButton_2 = make<QToolButton>(dockWidgetContents_8, "toolButton_2");
    // Created with make instead of icon_button, so the three buttons of this row keep the icon
    // size of the current style.
    toolButton_2->setIcon(QIcon(QStringLiteral(":/icons/images/Save as.png")));
    horizontalLayout_15->addWidget(toolButton_2);
    toolButton_6 = make<QToolButton>(dockWidgetContents_8, "toolButton_6");
    toolButton_6->setIcon(QIcon(QStringLiteral(":/icons/images/Save.png")));
    horizontalLayout_15->addWidget(toolButton_6);
    toolButton_7 = make<QToolButton>(dockWidgetContents_8, "toolButton_7");
    toolButton_7->setIcon(QIcon(QStringLiteral(":/icons/images/Opened Folder.png")));
    horizontalLayout_15->addWidget(toolButton_7);
    verticalLayout_13->addLayout(horizontalLayout_15);
    tableWidget = make<tessara::CMDBtnTable>(dockWidgetContents_8, "tableWidget");
    // No column count is set here, so this relies on the CMDBtnTable constructor having made at
    // least three columns. With fewer, the items would not be stored, and retranslateUi would call
    // setText on a null header item.
    for (int column = 0; column < 3; ++column) {
        tableWidget->setHorizontalHeaderItem(column, new QTableWidgetItem);
    }
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->setFrameShadow(QFrame::Sunken);
    tableWidget->horizontalHeader()->setMinimumSectionSize(15);
    // Unlike in the result tables, the last column does not take up the leftover width here.
    tableWidget->horizontalHeader()->setStretchLastSection(false);
    verticalLayout_13->addWidget(tableWidget);
    dockWidget_8->setWidget(dockWidgetContents_8);
    MainWindow->addDockWidget(Qt::RightDockWidgetArea, dockWidget_8);

    // Added without buttons; its height of at least 48 is reserved even while it is empty. The
    // user cannot drag it away from the top.
    toolBar = make<QToolBar>(MainWindow, "toolBar");
    toolBar->setMovable(false);
    toolBar->setMinimumHeight(48);
    MainWindow->addToolBar(Qt::TopToolBarArea, toolBar);

    // Adding the menu's action is what puts the menu on the bar. The order of these calls is the
    // order on screen, for the menus as well as for the entries inside them.
    menubar->addAction(menuTools->menuAction());
    menubar->addAction(menuSettings->menuAction());
    menuTools->addAction(actionENC_Tool);
    menuTools->addAction(actionUpgrade_Equipment);
    menuTools->addAction(actionWav_Test_Tool);
    menuTools->addAction(actionBLE_Tool);
    menuSettings->addAction(actionView_Setting);

    // Has to follow the building steps, because it dereferences header items, the address cells
    // and the combo box entry made above. Calling it earlier would meet uninitialised members.
    retranslateUi(MainWindow);
    // Opens on the Classic page, which has index 0 because it was the first one passed to
    // build_page.
    tabWidget->setCurrentIndex(0);
}

// Writes the texts in the current language, so it can serve again after a language change. It also
// writes starting values, such as the zero counters, "unconnected", the address placeholder and
// the fields of dock 4, and a second run puts these back over whatever the form shows by then.
// Both result tables must still have their row 0 header item and the item in cell (0, 1), because
// neither is checked for null.
void Ui_MainWindow::retranslateUi(QMainWindow* MainWindow)
{
    MainWindow->setWindowTitle(tr("Tessara"));
    actionENC_Tool->setText(tr("ENC Tool"));
    actionUpgrade_Equipment->setText(tr("Upgrade Firmware"));
    actionWav_Test_Tool->setText(tr("Wav Test Tool"));
    actionBLE_Tool->setText(tr("BLE Tool"));
    actionView_Setting->setText(tr("View Setting"));

    pushButton_25->setText(tr("Clear"));
    checkBox->setText(tr("Hex"));
    checkBox_5->setText(tr("wrap"));
    checkBox_4->setText(tr("Lastest Logs"));
    pushButton_26->setText(tr("Send"));
    menuTools->setTitle(tr("Tools"));
    menuSettings->setTitle(tr("Settings"));

    dockWidget_5->setWindowTitle(tr("1.Connect"));
    label_8->setText(tr("Serial Number"));
    comboBox->setItemText(0, tr("unconnected"));
    pushButton->setText(tr("Refresh"));
    // Each pair holds the same button of the two search pages, Classic first and LE second, so the
    // wording cannot drift apart between the pages.
    for (tessara::ToggleButton* search : {pushButton_8, pushButton_13}) search->setText(tr("Search"));
    for (tessara::ToggleButton* quick : {pushButton_9, pushButton_27}) quick->setText(tr("Quick Search"));
    for (tessara::ToggleButton* connect : {pushButton_10, pushButton_28}) connect->setText(tr("Connect"));
    for (tessara::ToggleButton* spp : {pushButton_11, pushButton_29}) spp->setText(tr("SPP Connect"));
    pushButton_12->setText(tr("Reset"));
    pushButton_30->setText(tr("Reset"));
    toolButton_3->setText(tr("..."));
    toolButton_5->setText(tr("..."));
    // The two lists differ in the fourth heading alone. Each needs four entries, one for each
    // column that finish_result_table created, since the loop below indexes 0 to 3.
    const QStringList classic{tr("Device Name"), tr("Address"), tr("RSSI"), tr("Class")};
    const QStringList le{tr("Device Name"), tr("Address"), tr("RSSI"), tr("ADV SID")};
    // The first element names its type because the type of the list is deduced from it; the second
    // pair of braces is then converted to the same type. QTableWidget* serves as the common base
    // pointer for the two table classes.
    for (auto [table, headers] : {std::pair<QTableWidget*, QStringList>{tableWidget_2, classic}, {tableWidget_3, le}}) {
        for (int column = 0; column < 4; ++column) table->horizontalHeaderItem(column)->setText(headers[column]);
        table->verticalHeaderItem(0)->setText(tr("1"));
        table->item(0, 1)->setText(tr("Enter Address"));
    }
    // Looking the index up by page keeps the titles right even if the pages are added in another
    // order.
    tabWidget->setTabText(tabWidget->indexOf(tab), tr("Classic"));
    tabWidget->setTabText(tabWidget->indexOf(tab_2), tr("LE Audio"));

    // A single & in a title marks the next letter as a shortcut, so the doubled one is needed to
    // show one &.
    dockWidget_4->setWindowTitle(tr("2.A2DP&&HFP Control"));
    radioButton->setText(tr("A2DP"));
    checkBox_2->setText(tr("Streaming"));
    // The trailing spaces widen the label and are also part of the key for the translation lookup.
    // Changing them here without changing the translation source brings back the untranslated
    // text, and the same goes for the inner spaces of captions such as "Get   RSSI".
    label_4->setText(tr("Wav File:     "));
    toolButton->setText(tr("..."));
    label_3->setText(tr("Play Device:"));
    toolButton_4->setText(tr("..."));
    toolButton_9->setText(tr("..."));
    label_2->setText(tr("Vol:"));
    pushButton_14->setText(tr("Vol+"));
    pushButton_15->setText(tr("Vol-"));
    radioButton_2->setText(tr("HFP"));
    checkBox_3->setText(tr("Wideband"));
    pushButton_16->setText(tr("AT Send"));
    label_5->setText(tr("Mic Gain"));
    pushButton_20->setText(tr("Ring"));
    pushButton_19->setText(tr("Hang up"));
    pushButton_18->setText(tr("Gain+"));
    pushButton_17->setText(tr("Gain-"));

    dockWidget_6->setWindowTitle(tr("3.AVRCP"));
    pushButton_21->setText(tr("Clear"));
    // Joins each icon and its counter with one tip, so hovering over either shows the same words.
    // The pairs must match the columns set in setupUi: label_9 and label_19 are both in column 4
    // and share "previous".
    const QList<std::tuple<QLabel*, QLabel*, const char*>> avrcp{
        {label_6, label_15, "Play"},         {label_7, label_16, "Pause"},    {label_34, label_17, "Volume+"},
        {label_35, label_18, "Volume-"},     {label_9, label_19, "previous"}, {label_10, label_20, "next"},
        {label_11, label_21, "answer call"}, {label_12, label_22, "hang up"}, {label_36, label_23, "Voice assistant"}};
    for (const auto& [icon, counter, tip] : avrcp) {
        icon->setToolTip(tr(tip));
        counter->setToolTip(tr(tip));
        // The counters are plain label texts, so writing "0" here is also what gives them their
        // starting value.
        counter->setText(tr("0"));
    }
    for (QLabel* play : {label_6, label_15}) {
        play->setStatusTip(tr("Play"));
        play->setWhatsThis(tr("Play"));
    }

    dockWidget_7->setWindowTitle(tr("4.Connect Message"));
    pushButton_2->setText(tr("Refresh"));
    label_24->setText(tr("Name"));
    label_26->setText(tr("State"));
    // A starting value and not a caption: it fills the field beside "State", as the texts for
    // lineEdit_6 and lineEdit_7 below fill theirs. The other fields of this dock stay empty until
    // something sets them.
    lineEdit_5->setText(tr("A2DP"));
    label_27->setText(tr("A2DP"));
    lineEdit_6->setText(tr("Unknow"));
    label_28->setText(tr("HFP"));
    label_29->setText(tr("AVRCP"));
    label_25->setText(tr("Address "));
    label_30->setText(tr("SampleRate"));
    lineEdit_7->setText(tr("0 Hz"));
    label_31->setText(tr("RSSI"));
    pushButton_22->setText(tr("Get   RSSI"));
    label_32->setText(tr("Power           "));
    pushButton_23->setText(tr("Get  Power"));
    label_33->setText(tr("SPP Channel"));
    pushButton_24->setText(tr("Get SPP CH"));

    dockWidget_8->setWindowTitle(tr("5.Command"));
    label->setText(tr("default_cmd.json"));
    toolButton_6->setText(tr("..."));
    toolButton_7->setText(tr("..."));
    // The three headings fit the three header items made in setupUi; a further column needs an
    // item there before it can get a text here.
    tableWidget->horizontalHeaderItem(0)->setText(tr("CMD List"));
    tableWidget->horizontalHeaderItem(1)->setText(tr("Send Button"));
    tableWidget->horizontalHeaderItem(2)->setText(tr("Hex"));

    // The bar does not display this title. Qt uses it as the entry for the bar in the window's
    // right-click menu of docks and tool bars.
    toolBar->setWindowTitle(tr("toolBar"));
}

}  // namespace ui_home
