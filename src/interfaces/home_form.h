#pragma once
// The form of the main window, ui_home::Ui_MainWindow: the widget tree that
// HomeView builds into itself.  It creates the widgets, gives them their
// initial texts, values, icons and flags and keeps each one under its object
// name; it holds no logic and connects no signal.  Every form class lives in
// its window's namespace, so the forms of different windows never clash.
// (Written by hand; a file named ui_*.h would be taken for uic's output.)

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

namespace tessara {
class CMDBtnTable;
class DisplayModeButton;
class SearchBlueTable;
class SearchLEBlueTable;
class ToggleButton;
}  // namespace tessara

namespace ui_home {

class Ui_MainWindow {
public:
    // Menu actions.
    QAction* actionENC_Tool;
    QAction* actionUpgrade_Equipment;
    QAction* actionWav_Test_Tool;
    QAction* actionBLE_Tool;
    QAction* actionView_Setting;

    // Central console.
    QWidget* centralwidget;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout;
    QPushButton* pushButton_25;
    QCheckBox* checkBox;
    QCheckBox* checkBox_5;
    QCheckBox* checkBox_4;
    QTextEdit* textEdit;
    QHBoxLayout* horizontalLayout_2;
    tessara::DisplayModeButton* toolButton_8;
    QLineEdit* lineEdit_13;
    QPushButton* pushButton_26;

    QStatusBar* statusbar;
    QMenuBar* menubar;
    QMenu* menuTools;
    QMenu* menuSettings;

    // Dock 1, "1.Connect".
    QDockWidget* dockWidget_5;
    QWidget* dockWidgetContents_5;
    QVBoxLayout* verticalLayout_3;
    QHBoxLayout* horizontalLayout_3;
    QLabel* label_8;
    QComboBox* comboBox;
    QPushButton* pushButton;
    QFrame* line_2;
    QTabWidget* tabWidget;
    QWidget* tab;
    QVBoxLayout* verticalLayout_4;
    QHBoxLayout* horizontalLayout_4;
    tessara::ToggleButton* pushButton_8;
    tessara::ToggleButton* pushButton_9;
    tessara::ToggleButton* pushButton_10;
    tessara::ToggleButton* pushButton_11;
    QPushButton* pushButton_12;
    QToolButton* toolButton_3;
    tessara::SearchBlueTable* tableWidget_2;
    QWidget* tab_2;
    QVBoxLayout* verticalLayout_5;
    QHBoxLayout* horizontalLayout_5;
    tessara::ToggleButton* pushButton_13;
    tessara::ToggleButton* pushButton_27;
    tessara::ToggleButton* pushButton_28;
    tessara::ToggleButton* pushButton_29;
    QPushButton* pushButton_30;
    QToolButton* toolButton_5;
    tessara::SearchLEBlueTable* tableWidget_3;

    // Dock 2, "2.A2DP&&HFP Control".
    QDockWidget* dockWidget_4;
    QWidget* dockWidgetContents_4;
    QVBoxLayout* verticalLayout_6;
    QHBoxLayout* horizontalLayout_6;
    QVBoxLayout* verticalLayout_7;
    QRadioButton* radioButton;
    QCheckBox* checkBox_2;
    QWidget* a2dp_widget;
    QVBoxLayout* verticalLayout_8;
    QHBoxLayout* horizontalLayout_7;
    QLabel* label_4;
    QLineEdit* lineEdit;
    QToolButton* toolButton;
    QHBoxLayout* horizontalLayout_8;
    QLabel* label_3;
    QToolButton* toolButton_4;
    QComboBox* comboBox_2;
    QToolButton* toolButton_9;
    QHBoxLayout* horizontalLayout_9;
    QLabel* label_2;
    QSpinBox* spinBox_2;
    QPushButton* pushButton_14;
    QPushButton* pushButton_15;
    QFrame* line;
    QHBoxLayout* horizontalLayout_10;
    QVBoxLayout* verticalLayout_9;
    QRadioButton* radioButton_2;
    QCheckBox* checkBox_3;
    QWidget* hfp_widget;
    QVBoxLayout* verticalLayout_10;
    QHBoxLayout* horizontalLayout_11;
    QPushButton* pushButton_16;
    QLineEdit* lineEdit_2;
    QGridLayout* gridLayout;
    QLabel* label_5;
    QPushButton* pushButton_20;
    QPushButton* pushButton_19;
    QSpinBox* spinBox_3;
    QPushButton* pushButton_18;
    QPushButton* pushButton_17;

    // Dock 3, "3.AVRCP".
    QDockWidget* dockWidget_6;
    QWidget* dockWidgetContents_6;
    QVBoxLayout* verticalLayout_11;
    QHBoxLayout* horizontalLayout_12;
    QPushButton* pushButton_21;
    QGridLayout* gridLayout_2;
    QLabel* label_6;
    QLabel* label_7;
    QLabel* label_34;
    QLabel* label_35;
    QLabel* label_9;
    QLabel* label_10;
    QLabel* label_11;
    QLabel* label_12;
    QLabel* label_36;
    QLabel* label_15;
    QLabel* label_16;
    QLabel* label_17;
    QLabel* label_18;
    QLabel* label_19;
    QLabel* label_20;
    QLabel* label_21;
    QLabel* label_22;
    QLabel* label_23;

    // Dock 4, "4.Connect Message".
    QDockWidget* dockWidget_7;
    QWidget* dockWidgetContents_7;
    QVBoxLayout* verticalLayout_12;
    QHBoxLayout* horizontalLayout_13;
    QPushButton* pushButton_2;
    QHBoxLayout* horizontalLayout_14;
    QGridLayout* gridLayout_3;
    QGridLayout* gridLayout_4;
    QLabel* label_24;
    QLineEdit* lineEdit_3;
    QLabel* label_26;
    QLineEdit* lineEdit_5;
    QLabel* label_27;
    QLineEdit* lineEdit_6;
    QLabel* label_28;
    QLineEdit* lineEdit_14;
    QLabel* label_29;
    QLineEdit* lineEdit_15;
    QLabel* label_25;
    QLineEdit* lineEdit_4;
    QLabel* label_30;
    QLineEdit* lineEdit_7;
    QLabel* label_31;
    QLineEdit* lineEdit_8;
    QPushButton* pushButton_22;
    QLabel* label_32;
    QLineEdit* lineEdit_9;
    QPushButton* pushButton_23;
    QLabel* label_33;
    QLineEdit* lineEdit_10;
    QPushButton* pushButton_24;

    // Dock 5, "5.Command".
    QDockWidget* dockWidget_8;
    QWidget* dockWidgetContents_8;
    QVBoxLayout* verticalLayout_13;
    QHBoxLayout* horizontalLayout_15;
    QLabel* label;
    QToolButton* toolButton_2;
    QToolButton* toolButton_6;
    QToolButton* toolButton_7;
    tessara::CMDBtnTable* tableWidget;

    QToolBar* toolBar;

    /// Builds the tree into `MainWindow`, sets every text through
    /// retranslateUi and makes the "Classic" page current.
    void setupUi(QMainWindow* MainWindow);
    /// Sets every visible text; a toggle button's through its own setter,
    /// which gives both of its states that text.
    void retranslateUi(QMainWindow* MainWindow);
};

}  // namespace ui_home
