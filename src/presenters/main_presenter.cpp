/*
 * Builds the long-lived presenters and opens the tool windows from the main window's actions.
 * Connect and LE settings windows are made anew at each opening and kept in a list beside the
 * interface object they use; the next opening of the same kind first drops those that are hidden
 * and idle. The WAV window is made once and shown again afterwards. Shutdown stops the BLE tool,
 * then the main window, then waits a limited time for abandoned refresh steps, and a second call
 * does nothing.
 */
#include "presenters/main_presenter.h"

#include "common/serial/serial_pipeline.h"
#include "cores/paths.h"
#include "cores/version.h"
#include "models/ble_model.h"
#include "models/home/abandoned_step_registry.h"
#include "presenters/ble_presenter.h"
#include "presenters/connect_setting_presenter.h"
#include "presenters/home_presenter.h"
#include "presenters/le_presenter.h"
#include "presenters/settings_presenter.h"
#include "presenters/wav_presenter.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/logger.h"
#include "views/connect_setting_view.h"
#include "views/home_view.h"
#include "views/le_view.h"
#include "views/settings_view.h"
#include "widgets/message_widget.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QToolButton>

#include <algorithm>

namespace tessara {
namespace {

bool closed(const QWidget* view)
{
    // A presenter without a view counts as closed, so it can be released too.
    return view == nullptr || !view->isVisible();
}

/// A closed window whose worker threads have ended (its futures may still
/// run: they keep what they use and drop their callbacks with the window).
bool closed_and_idle(const ConnectSettingPresenter& presenter)
{
    if (!closed(presenter.view())) {
        return false;
    }
    // The search covers all descendants but sees only threads that have the presenter as an
    // ancestor. A worker without that parent would go unnoticed, and its window could be destroyed
    // under it. With no workers, none_of is true and the window counts as idle.
    const QList<QThread*> workers = presenter.findChildren<QThread*>();
    return std::none_of(workers.begin(), workers.end(), [](const QThread* t) { return t->isRunning(); });
}

// The sync thread is not a child of its presenter, so it is asked for directly. Idle here means
// that the thread object is gone, not just that its run has ended.
bool closed_and_idle(const LEPresenter& presenter)
{
    return closed(presenter.view()) && !presenter.sync_running();
}

}  // namespace

template <typename Presenter>
void MainPresenter::_release_closed(std::vector<ToolWindow<Presenter>>& windows)
{
    // Overload resolution picks the closed_and_idle for the presenter type, so another kind of
    // tool window needs an overload of its own.
    std::erase_if(windows, [](const ToolWindow<Presenter>& window) { return closed_and_idle(*window.presenter); });
}

SerialPipeline& MainPresenter::default_pipeline()
{
    return SerialPipeline::instance();
}

MainPresenter::MainPresenter(SerialPipeline& pipeline, SerialPipeline* ble_pipeline, QObject* parent)
    : QObject(parent), _message_widget(&MessageWidget::instance())
{
    _home_presenter = std::make_unique<HomePresenter>(pipeline);
    _settings_presenter = std::make_unique<SettingsPresenter>();
    _ble_presenter = std::make_unique<BLEPresenter>(nullptr, ble_pipeline);
    // The BLE tool's probe leaves the main window's open port alone.
    _ble_presenter->model()->set_main_pipeline(&pipeline);
    // Needs the home, settings and BLE presenters in place: it connects their views, and its
    // handlers call into them.
    _connect_signal();
    main_window()->setWindowTitle(product_name + QLatin1Char(' ') + version);
}

MainPresenter::~MainPresenter()
{
    // Called in the body because the members, and with them the presenters to be stopped, are
    // destroyed only after it.
    shutdown();
}

HomeView* MainPresenter::main_window() const
{
    return _home_presenter->view();
}

void MainPresenter::show()
{
    main_window()->show();
}

void MainPresenter::shutdown()
{
    if (_shut_down) {
        return;
    }
    // Set before the work starts, so a call that comes in while the presenters are stopping
    // returns at once.
    _shut_down = true;
    _ble_presenter->shutdown();
    _home_presenter->shutdown();
    // When the time runs out, the exit goes on and only the log tells of it.
    if (!AbandonedStepRegistry::instance().join_all(ABANDONED_STEP_JOIN_MSEC)) {
        TLOG_ERROR("刷新步骤线程未能在退出前结束");
    }
}

void MainPresenter::_connect_signal()
{
    HomeView* home = main_window();
    SettingsView* settings = _settings_presenter->view();
    connect(home->get_view_setting_action(), &QAction::triggered, settings, &QWidget::show);
    connect(home->get_upgrade_action(), &QAction::triggered, this, [this] { _show_upgrade_window(); });
    // Version and interface object are asked for at the click, not when connecting, so a new
    // window gets the device selected at that moment.
    connect(home->get_connect_setting_btn(), &QToolButton::clicked, this, [this] {
        _show_connect_setting_view(_home_presenter->get_current_equipment_version(), _home_presenter->get_api());
    });
    connect(home->get_le_connect_setting_btn(), &QToolButton::clicked, this, [this] {
        _show_le_setting_view(_home_presenter->get_current_equipment_version(), _home_presenter->get_api());
    });
    connect(home->get_ble_tool_action(), &QAction::triggered, this, [this] { _ble_presenter->show(); });
    connect(settings->get_top_window_cb(), &QCheckBox::toggled, this, &MainPresenter::_set_window_on_top);
    connect(home->get_wav_tool_action(), &QAction::triggered, this, [this] { _show_wav_test_view(); });
}

void MainPresenter::_set_window_on_top(bool enable)
{
    // Changing the flags hides the window: it is shown again.
    main_window()->setWindowFlag(Qt::WindowStaysOnTopHint, enable);
    main_window()->show();
}

void MainPresenter::_show_upgrade_window()
{
    auto& bus = MessageWidgetSignalBus::instance();
    const QString tool = paths::EQUIPMENT_UPGRADE_EXE_FILE();
    // Checked beforehand so that a missing tool gets a message of its own; a tool that exists but
    // does not start is reported below with the system's reason.
    if (!QFileInfo::exists(tool)) {
        emit bus.show_error_message(
            QStringLiteral("The equipment upgrade tool is not found. Please ensure it is installed correctly."),
            QStringLiteral("Upgrade Tool Not Found"), false, 0, false);
        return;
    }
    // The program itself, no arguments, no shell; the program runs on beside it.
    QProcess process;
    process.setProgram(tool);
    process.setArguments({});
    process.setWorkingDirectory(QDir::currentPath());
    // A detached process does not depend on the QProcess object, which goes out of scope here
    // while the tool runs on.
    if (!process.startDetached()) {
        emit bus.show_error_message(QStringLiteral("Failed to launch the upgrade tool: ") + process.errorString(),
                                    QStringLiteral("Upgrade Tool Launch Error"), false, 0, false);
    }
}

bool MainPresenter::_has_equipment_version(const QString& equipment_version) const
{
    if (!equipment_version.isEmpty()) {
        return true;
    }
    emit NormalWidgetSignalBus::instance().system_msg_signal(QStringLiteral("No Equipment Selected!"));
    TLOG_ERROR("No equipment version provided.");
    return false;
}

void MainPresenter::_show_connect_setting_view(const QString& equipment_version, const std::shared_ptr<ZoltenQAPI>& api)
{
    if (!_has_equipment_version(equipment_version)) {
        return;
    }
    // Windows that are still shown or working stay in the list and are looked at again at the next
    // opening.
    _release_closed(_connect_setting_presenters);
    try {
        auto presenter = std::make_unique<ConnectSettingPresenter>(equipment_version, api.get());
        if (presenter->view() != nullptr) {
            presenter->view()->show();
        }
        // The presenter was given only a raw pointer. Keeping the shared pointer beside it holds
        // the interface object alive even after the main window has moved on to another one.
        _connect_setting_presenters.push_back({api, std::move(presenter)});
    } catch (const std::exception& e) {
        TLOG_ERROR("打开连接设置窗口失败: {}", e.what());
    }
}

void MainPresenter::_show_le_setting_view(const QString& equipment_version, const std::shared_ptr<ZoltenQAPI>& api)
{
    // The version serves only as proof that a device is selected; the LE presenter is not given
    // it.
    if (!_has_equipment_version(equipment_version)) {
        return;
    }
    _release_closed(_le_presenters);
    try {
        auto presenter = std::make_unique<LEPresenter>(api.get());
        if (presenter->view() != nullptr) {
            presenter->view()->show();
        }
        _le_presenters.push_back({api, std::move(presenter)});
    } catch (const std::exception& e) {
        TLOG_ERROR("打开 LE 设置窗口失败: {}", e.what());
    }
}

void MainPresenter::_show_wav_test_view()
{
    // Made at the first opening and reused, so its fields survive closing. A failed attempt leaves
    // the pointer empty, and the next click tries again.
    if (!_wav_presenter) {
        const std::shared_ptr<ZoltenQAPI> api = _home_presenter->get_api();
        if (!api) {
            _message_widget->show_error_message(QStringLiteral("Please select a device first."));
            return;
        }
        try {
            _wav_presenter = std::make_unique<WavPresenter>(api);
        } catch (const std::exception& e) {
            TLOG_ERROR("打开 WAV 测试窗口失败: {}", e.what());
            return;
        }
    }
    _wav_presenter->show();
}

}  // namespace tessara
