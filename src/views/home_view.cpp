#include "views/home_view.h"

#include "components/banner.h"
#include "components/dock_title_style.h"
#include "components/search_blue_table/search_blue_table.h"
#include "components/search_blue_table/search_le_blue_table.h"
#include "cores/paths.h"
#include "cores/version.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "widgets/button_mutual_exclusion.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/display_mode_button.h"
#include "widgets/toggle_button.h"

#include <QFileInfo>
#include <QIcon>
#include <QLayout>

namespace tessara {

HomeView::HomeView(QWidget* parent) : QMainWindow(parent)
{
    const QString logo = paths::LOGO_FILE();
    if (QFileInfo::exists(logo)) {
        setWindowIcon(QIcon(logo));
    }
    _is_audio_playing = false;
    ui.setupUi(this);
    setWindowTitle(product_name + QLatin1Char(' ') + version);
    _setup();
    _connect_signal();
}

HomeView::~HomeView() = default;

void HomeView::_setup()
{
    // Toolbar and banner.
    QToolBar* bar = ui.toolBar;
    bar->setFixedHeight(Banner::HEIGHT);
    bar->setStyleSheet(QStringLiteral("QToolBar { border: none; spacing: 0px; padding: 0px; background-color: %1; }")
                           .arg(Banner::BACKGROUND_COLOR));
    bar->layout()->setContentsMargins(0, 0, 0, 0);
    _banner = new Banner(bar);
    bar->addWidget(_banner);

    // Console.
    ui.textEdit->setReadOnly(true);
    ui.textEdit->setContextMenuPolicy(Qt::NoContextMenu);
    ui.textEdit->setUndoRedoEnabled(false);

    // On-texts of the toggle buttons; off, each shows its form text.
    for (ToggleButton* search : {ui.pushButton_8, ui.pushButton_9, ui.pushButton_13, ui.pushButton_27}) {
        search->set_checked_text(QStringLiteral("Stop"));
    }
    for (ToggleButton* connect : {ui.pushButton_10, ui.pushButton_11, ui.pushButton_28, ui.pushButton_29}) {
        connect->set_checked_text(QStringLiteral("Disconnect"));
    }

    // The classic searches exclude each other.  The group connects before
    // any presenter does, so the running search stops before the new starts.
    _search_group = new ButtonMutualExclusion(this);
    _search_group->add_button(ui.pushButton_9);
    _search_group->add_button(ui.pushButton_8);

    ui.tableWidget_3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // Dock titles show "&&" as one "&", as their menu entries do.
    for (QDockWidget* dock : {ui.dockWidget_5, ui.dockWidget_4, ui.dockWidget_6, ui.dockWidget_7, ui.dockWidget_8}) {
        auto* style = new DockTitleStyle;
        style->setParent(dock);
        dock->setStyle(style);
    }
}

void HomeView::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!_dock_widths_fixed) {
        _fix_dock_widths();
    }
}

void HomeView::_fix_dock_widths()
{
    // The layout of the opening size decides the widths; afterwards a table
    // or console that fills, another tab page or a larger window would
    // otherwise shift them (and the buttons under the pointer).
    if (QLayout* main_layout = layout()) {
        main_layout->activate();
    }
    for (QDockWidget* dock : {ui.dockWidget_5, ui.dockWidget_4, ui.dockWidget_6, ui.dockWidget_7, ui.dockWidget_8}) {
        dock->setFixedWidth(dock->width());
    }
    _dock_widths_fixed = true;
}

void HomeView::_connect_signal()
{
    // The view is the context: a worker's text arrives queued on the GUI thread.
    connect(&MessageWidgetSignalBus::instance(), &MessageWidgetSignalBus::show_status_message, this,
            [this](const QString& text) { statusBar()->showMessage(text); });
}

void HomeView::set_running_status(bool is_running)
{
    statusBar()->showMessage(is_running ? QStringLiteral("Running...") : QStringLiteral("Idle"));
    setEnabled(!is_running);
}

void HomeView::set_play_device_btn_playing(bool flag)
{
    ui.toolButton_4->setIcon(
        QIcon(flag ? QStringLiteral(":/icons/images/Play.png") : QStringLiteral(":/icons/images/Pause.png")));
    _is_audio_playing = !flag;
}

}  // namespace tessara
