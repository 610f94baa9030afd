/*
 * Runs the main window: dongle choice, Bluetooth search and connection, and the console. Widget
 * signals come in through the connections made in _connect_signal, go to HomeModel as commands or
 * queries, and return as model signals, future callbacks or bus lines. The dongle combo's text
 * acts as the main state, so code often changes the combo and lets its handler do the rest, while
 * signals are blocked wherever a widget is only being reset. Queries started by picking a dongle
 * hold back searches and typed commands until they end. Workers and futures are kept in lists so
 * that shutdown can wait for them before the model goes.
 */
#include "presenters/home_presenter.h"

#include "common/console/message.h"
#include "components/search_blue_table/search_blue_table.h"
#include "components/search_blue_table/search_le_blue_table.h"
#include "cores/constants.h"
#include "cores/errors.h"
#include "cores/paths.h"
#include "models/home/refresh_profiles_and_power_thread.h"
#include "models/quick_command_file.h"
#include "presenters/console_dock.h"
#include "presenters/enc_presenter.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "tavrelle/future.h"
#include "utils/logger.h"
#include "utils/qt_utils.h"
#include "utils/singleton.h"
#include "views/enc_view.h"
#include "views/home_view.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/combo_choice.h"
#include "widgets/display_mode_button.h"
#include "widgets/message_widget.h"
#include "widgets/toggle_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>

namespace tessara {
namespace {

// Shown for a tab change in either direction, as a current device blocks both.
const QString kClassicTabMessage =
    QStringLiteral("There is currently a Bluetooth device connected. Please disconnect before switching modes.");
const QString kStopClassicSearchMessage =
    QStringLiteral("Please stop searching for Bluetooth devices before switching to LE mode.");
const QString kStopLESearchMessage =
    QStringLiteral("Please stop searching for LE Bluetooth devices before switching to classic mode.");
// Used in two ways: _show_enc publishes it as a system line, _run_search shows it as an error
// message.
const QString kNoEquipmentConnectErrorMessage = QStringLiteral("Please select a COM port first.");

/// A text field of a classic or LE device; empty for none.
template <typename Field>
QString field_of(const HomePresenter::CurrentBlue& blue, Field field)
{
    // The same generic lambda is applied to whichever type the variant holds, so both device types
    // must offer the accessor it calls. With no device neither test matches and the result is
    // empty.
    if (const auto* classic = std::get_if<BlueVO>(&blue)) {
        return field(*classic);
    }
    if (const auto* le = std::get_if<LEBlueVO>(&blue)) {
        return field(*le);
    }
    return {};
}

}  // namespace

// The view, the model and the log come first because the dock, the default file and the
// connections use them. An exception from _setup leaves the constructor, and no window results.
HomePresenter::HomePresenter(SerialPipeline& pipeline, QObject* parent)
    : QObject(parent), _current_json_file_path(paths::DEAFULE_CMD_FILE())
{
    _view = std::make_unique<HomeView>();
    _model = std::make_unique<HomeModel>(pipeline);
    _message_widget = &MessageWidget::instance();
    _message = &singleton<Message>();

    // Logged before the dock exists; the refresh at the end of the constructor is what brings it
    // to the screen.
    _message->add_message(QStringLiteral("System Start, Waiting for command"), DisplayModeEnum::Codes,
                          DisplayModeEnum::Codes, MsgInOrOutTypeEnum::System);
    // The console shows what the log holds, as a full refresh does: over a
    // day of lines an unbounded view would grow without end.
    _console_dock = std::make_unique<ConsoleDock>(
        *_message,
        ConsoleDock::Widgets{.view = _view->get_interaction_textedit(),
                             .send_line = _view->get_interaction_lineedit(),
                             .send_mode = _view->get_send_cmd_mode_btn()},
        ConsoleDock::Options{.newest_lines = Message::MAX_MESSAGE_NUMBER, .follow_newest = &_is_scroll_to_lastest_log});
    // The quick commands are loaded before any signal is connected, so filling the table triggers
    // no handler here.
    _setup();
    _connect_signal();
    _fresh_interaction_textedit();
}

HomePresenter::~HomePresenter()
{
    // Harmless after an explicit shutdown(), since the _shut_down flag makes a second call return
    // at once.
    shutdown();
}

// ---------------------------------------------------------------- set-up and wiring

void HomePresenter::_setup()
{
    // No error handling: a missing or malformed default file fails the window.
    _view->get_quick_cmd_table()->loads(QuickCommandFile::read(paths::DEAFULE_CMD_FILE()));
}

void HomePresenter::_connect_signal()
{
    auto& bus = NormalWidgetSignalBus::instance();
    HomeView* v = _view.get();
    connect(&bus, &NormalWidgetSignalBus::is_running_signal, v, &HomeView::set_running_status);

    // Dongle choice and tabs.
    connect(v->get_enc_tool_action(), &QAction::triggered, this, [this] { _show_enc(); });
    connect(v->get_blue_connect_tab(), &QTabWidget::currentChanged, this, &HomePresenter::_on_blue_tab_changed);
    connect(v->get_sn_refresh_btn(), &QPushButton::clicked, this, [this] { _get_all_sn(); });
    // currentTextChanged also fires when code changes the combo. _all_sn_found and _equipment_lost
    // count on that to close the port and reset the controls.
    connect(v->get_sn_select_cb(), &QComboBox::currentTextChanged, this, &HomePresenter::_connect_to_equipment);
    connect(_model.get(), &HomeModel::equipment_lost_signal, this, &HomePresenter::_equipment_lost);

    // Search and connection.
    connect(v->get_search_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_search_blue);
    // toggled, unlike clicked, also fires when code switches the button off; _equipment_lost ends
    // its searches that way.
    connect(v->get_search_le_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_search_le_blue);
    connect(v->get_quick_search_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_search_blue_quickly);
    connect(v->get_quick_search_le_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_search_le_blue_quickly);
    // Emitted on the search workers' threads: queued to this object.
    connect(_model.get(), &HomeModel::blue_found_signal, this, &HomePresenter::_blue_found);
    connect(_model.get(), &HomeModel::le_blue_found_signal, this, &HomePresenter::_le_blue_found);
    connect(v->get_reset_connect_blue_btn(), &QPushButton::clicked, this, [this] { _reset_blue(); });
    connect(v->get_reset_connect_le_blue_btn(), &QPushButton::clicked, this, [this] { _reset_le_blue(); });
    connect(v->get_connect_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_connect_to_blue);
    connect(v->get_connect_le_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_connect_to_le_blue);
    connect(v->get_spp_connect_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_spp_connect_to_blue);
    connect(v->get_spp_connect_le_blue_btn(), &QPushButton::toggled, this, &HomePresenter::_spp_connect_to_le_blue);
    connect(v->get_search_blue_table(), &QTableWidget::clicked, this, [this] { _blue_found_table_clicked(); });

    // Every received line: AVRCP counters, idle check, console, sample rate.
    connect(&bus, &NormalWidgetSignalBus::receive_msg_signal, this, &HomePresenter::_avrcp_message_received);
    // Qt calls the slots of one signal in the order they were connected, so an IDLE line resets
    // the connection state before the console shows it.
    connect(&bus, &NormalWidgetSignalBus::receive_msg_signal, this, &HomePresenter::_idle_message_received);
    connect(&bus, &NormalWidgetSignalBus::receive_msg_signal, this,
            &HomePresenter::_receive_text_to_interaction_textedit);
    connect(&bus, &NormalWidgetSignalBus::receive_msg_signal, this, &HomePresenter::_samplerate_received);

    // Console lines typed, sent by other windows and told by the system.
    // A typed line goes out on the bus like a quick-command row, so that the
    // ENC console shows it too.
    const auto send_typed = [this] {
        // Read once, so that the text marked by the scope below and the text emitted are the same
        // string.
        const QString text = _view->get_interaction_lineedit()->text();
        // This window logs the line; the ENC console only shows it.
        const SentLineScope sending(*_message, text);
        // The scope object lives until the lambda returns, so a slot called directly by this emit
        // still finds the line marked as logged by this window.
        emit NormalWidgetSignalBus::instance().send_msg_signal(text,
                                                               _view->get_send_cmd_mode_btn()->get_current_mode());
    };
    connect(v->get_interaction_lineedit(), &QLineEdit::returnPressed, this, send_typed);
    connect(v->get_interaction_send_btn(), &QPushButton::clicked, this, send_typed);
    // Typed lines and lines sent by other parts of the program meet in this one slot, which logs
    // them and sends them to the dongle.
    connect(&bus, &NormalWidgetSignalBus::send_msg_signal, this, &HomePresenter::_send_text_to_interaction_textedit);
    connect(&bus, &NormalWidgetSignalBus::system_msg_signal, this,
            &HomePresenter::_system_text_to_interaction_textedit);

    _connect_console_signals();
    _connect_control_signals();
    _connect_refresh_signals();
}

// ---------------------------------------------------------------- properties

QString HomePresenter::blue_mode() const
{
    // Maps the tab index to a mode: 0 is "classic", 1 is "le". _connect_button_of_mode relies on
    // these exact strings.
    const int index = _view->get_blue_connect_tab()->currentIndex();
    if (index == 0) {
        return QStringLiteral("classic");
    }
    if (index == 1) {
        return QStringLiteral("le");
    }
    // Also reached with -1, which a tab widget reports when it has no page.
    throw InvalidValueError(QStringLiteral("Unknown blue mode index: ") + QString::number(index));
}

std::shared_ptr<ZoltenQAPI> HomePresenter::get_api() const
{
    // May be null, as _show_enc allows for. A caller that keeps the result keeps the interface
    // alive.
    return _model->get_api();
}

QString HomePresenter::get_current_equipment_version() const
{
    // The text before the first '@' counts as the version: "X@Y" gives "X", and a text without '@'
    // comes back whole. The default entry and an empty combo give an empty string, which
    // _reset_on_tab reads as no dongle.
    const QString text = _view->get_sn_select_cb()->currentText();
    if (text.isEmpty() || text == HomeView::DefaultSNSelectCBValue) {
        return {};
    }
    return text.section(QLatin1Char('@'), 0, 0);
}

bool HomePresenter::is_equipment_connected() const
{
    // Looks at the combo alone and does not ask the port. The two stay in step because choosing
    // the default entry is what makes _connect_to_equipment disconnect.
    return _view->get_sn_select_cb()->currentText() != HomeView::DefaultSNSelectCBValue;
}

bool HomePresenter::is_blue_connected() const
{
    // Needs a checked "Connect" button as well as a device. An SPP connection sets _current_blue
    // but checks neither of these two buttons, so it does not count by itself.
    return (_view->get_connect_blue_btn()->isChecked() || _view->get_connect_le_blue_btn()->isChecked()) &&
           has_current_blue();
}

QString HomePresenter::blue_address(const CurrentBlue& blue)
{
    return field_of(blue, [](const auto& device) { return device.device_address(); });
}

QString HomePresenter::current_blue_address() const
{
    return blue_address(_current_blue);
}

QString HomePresenter::current_blue_name() const
{
    return field_of(_current_blue, [](const auto& device) { return device.blue_name(); });
}

// ---------------------------------------------------------------- workers

void HomePresenter::_keep_worker(QThread* thread)
{
    // The entries are QPointers, which turn null once their thread object is deleted; ended
    // workers leave the list at the next addition.
    _workers.removeAll(nullptr);
    _workers.append(thread);
    // Call this before starting the thread, or a short run could finish before the connection
    // exists and its object would not be deleted.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
}

void HomePresenter::_keep_future(const std::shared_ptr<tavrelle::Tavrelle>& future)
{
    // Ended futures are dropped at each addition, which keeps the list from growing over a long
    // session.
    _futures.removeIf([](const auto& kept) { return kept->done() || kept->cancelled(); });
    _futures.append(future);
}

bool HomePresenter::_join_workers(int timeout_ms)
{
    // One deadline covers the whole list, not each worker: of 1000 ms, a first worker that takes
    // 400 leaves 600 for the others. The calling thread is blocked meanwhile.
    QDeadlineTimer deadline(timeout_ms);
    bool all_ended = true;
    for (const QPointer<QThread>& worker : std::as_const(_workers)) {
        // A worker that misses the deadline does not stop the loop, so the rest are still checked,
        // with no time left to wait.
        if (!worker.isNull() && !worker->wait(deadline)) {
            all_ended = false;
        }
    }
    for (const auto& future : std::as_const(_futures)) {
        // The remaining time is cut off at 0 and fits an int because the whole timeout was one.
        if (!future->wait(static_cast<int>(std::max<qint64>(0, deadline.remainingTime())))) {
            all_ended = false;
        }
    }
    return all_ended;
}

bool HomePresenter::wait_for_workers(int timeout_ms)
{
    return _join_workers(timeout_ms);
}

// Ends the work in stages: ask the searches to stop, wait, close the port if something still
// hangs, wait again, then free the threads. Closing the port first would lose the stop commands
// still queued for the dongle.
void HomePresenter::shutdown()
{
    if (_shut_down) {
        return;
    }
    // Set before any waiting, so a nested or later call does nothing.
    _shut_down = true;
    // Every search still running ends (each waits up to 1 s for its loop).
    emit _model->stop_search_signal();
    for (const QPointer<QThread>& worker : std::as_const(_workers)) {
        if (!worker.isNull()) {
            // Cuts only the connections from the thread to this object, such as finished to
            // _end_pick_queries; the thread's own deleteLater connection stays.
            worker->disconnect(this);
        }
    }
    if (!_join_workers(SHUTDOWN_GRACE_MSEC)) {
        // A refresh still waits for the dongle: with the port closed its
        // queries end within the quiet time.
        _model->disconnect_api();
        // The second, separate wait. If it fails too, the failure is logged and shutdown goes on,
        // so it ends in bounded time.
        if (!_join_workers(SHUTDOWN_JOIN_MSEC)) {
            TLOG_ERROR("主窗口的工作线程未能在退出前结束");
        }
    } else {
        // The searches' stops reach the dongle before its port thread ends.
        if (!_model->wait_for_queued_commands(SHUTDOWN_GRACE_MSEC)) {
            TLOG_WARNING("退出时仍有命令未能发送到设备");
        }
    }
    for (const QPointer<QThread>& worker : std::as_const(_workers)) {
        // Never destroyed while it runs: one still running is left to end.
        if (!worker.isNull() && worker->isFinished()) {
            // Deleted directly, since the deleteLater tied to finished needs an event loop that
            // may no longer run. Qt drops events still posted to a destroyed object.
            delete worker.data();
        }
    }
    _workers.clear();
    _futures.clear();
}

// ---------------------------------------------------------------- dongle choice

void HomePresenter::_get_all_sn()
{
    // The model reports busy while it probes.
    auto future = tavrelle::make_future(this, [model = _model.get()] { return model->get_all_sn(); });
    // Back on this object, the result goes to _all_sn_found, which alone fills the list and the
    // combo.
    future->add_done_callback([this](const QList<ProbedDongle>& found) { _all_sn_found(found); });
    // The task uses a bare model pointer, so its future has to be in the list that shutdown waits
    // for.
    _keep_future(future);
    future->start();
}

void HomePresenter::_all_sn_found(const QList<ProbedDongle>& found)
{
    // Finding nothing leaves the earlier list, the combo and an open connection as they are.
    if (found.isEmpty()) {
        TLOG_ERROR("No SN found, please check the connection.");
        return;
    }
    // Stored before the combo is refilled, as the combo's handler looks its label up in this list.
    _all_sn_dict = found;
    // With its signals live: the choice handler sees "" and then "unconnected".
    QComboBox* combo = _view->get_sn_select_cb();
    combo->clear();
    // Added first, so it becomes the current entry of the emptied combo and refilling opens no
    // dongle by itself.
    combo->addItem(HomeView::DefaultSNSelectCBValue);
    for (const ProbedDongle& dongle : found) {
        combo->addItem(dongle.label);
    }
}

// Handles three kinds of text: the default entry disconnects, a label from _all_sn_dict opens its
// port, and other text, such as the "" sent by clear(), only stops the reading. The last two go on
// to query the connection.
void HomePresenter::_connect_to_equipment(const QString& text)
{
    HomeView* v = _view.get();
    if (text == HomeView::DefaultSNSelectCBValue) {
        _model->disconnect_api();
        v->get_a2dp_hfp_control_dock()->setEnabled(false);
        {
            // Blocked because these are resets and not requests: with signals live, unchecking a
            // "Connect" button would run _connect_on_tab and ask for a disconnect on the port just
            // closed.
            const block_signals blocked{v->get_a2dp_radio_btn(), v->get_hfp_radio_btn(), v->get_connect_blue_btn(),
                                        v->get_connect_le_blue_btn()};
            v->get_a2dp_radio_btn()->setChecked(true);
            v->get_hfp_radio_btn()->setChecked(false);
            v->get_connect_blue_btn()->set_unchecked();
            v->get_connect_le_blue_btn()->set_unchecked();
        }
        TLOG_DEBUG("Disconnected from equipment");
        return;
    }

    bool opened = false;
    for (const ProbedDongle& dongle : std::as_const(_all_sn_dict)) {
        // The label is the key, and the first match wins if two dongles carry the same one.
        if (dongle.label == text) {
            _model->connect_equipment(dongle.port, dongle.baudrate);
            opened = true;
            break;
        }
    }
    if (!opened) {
        emit _model->stop_reading_signal();
    }
    // Emits nothing when the text is already current, so the handler does not enter itself again.
    v->get_sn_select_cb()->setCurrentText(text);

    // The tab shown now decides which table the connected device goes to.
    const bool le = v->get_blue_connect_tab()->currentIndex() == 1;
    // Every call needs exactly one _end_pick_queries. It comes from the failure callback, from the
    // done callback if no port was opened, or from the end of the partial refresh. A missed one
    // would hold searches and sends back for good.
    _begin_pick_queries();
    auto future = tavrelle::make_future(this, [model = _model.get()] { return model->get_connect_info(); });
    // The tab and the opened flag are captured as they were at the choice, so changing tabs during
    // the query does not send the device to the other table.
    future->add_done_callback([this, le, opened](const QString& address, const QString& name) {
        // No address means no connected device: the tables and _current_blue stay untouched, but
        // the refresh below still runs if a port was opened.
        if (address.isEmpty()) {
            TLOG_WARNING("No equipment connected, please check the connection.");
        } else if (le) {
            const LEBlueVO device(address, -1, name, QString());
            _view->get_search_le_blue_table()->set_blue({device});
            _current_blue = device;
        } else {
            const BlueVO device(address, -1, name, QString());
            _view->get_search_blue_table()->set_blue({device});
            _current_blue = device;
        }
        if (opened) {
            _start_partial_refresh();  // ends the choice's queries when it ends
        } else {
            _end_pick_queries();
        }
    });
    // A failed query shows nothing; what waits for the queries goes on.
    future->add_failure_callback([this](const std::exception_ptr&) { _end_pick_queries(); });
    _keep_future(future);
    future->start();

    // Lower-cased for the tests below. "ZUVREL_2@X" becomes "zuvrel_2" and disables the play
    // button; a name with neither word enables it.
    const QString version = text.section(QLatin1Char('@'), 0, 0).toLower();
    QToolButton* play = v->get_play_device_btn();
    if (version.contains(QStringLiteral("zirel"))) {
        play->setEnabled(true);
    } else if (version.contains(QStringLiteral("zuvrel"))) {
        play->setEnabled(false);
    } else {
        play->setEnabled(true);
    }
}

// Brings the window back to the state without a dongle. Searches stop first, then the SPP buttons
// and the current device are cleared, and the combo goes last because its handler resets the rest.
void HomePresenter::_equipment_lost(const QString& port)
{
    HomeView* v = _view.get();
    // Searches end through their buttons' own handlers; their stop commands
    // are dropped with the lost port's queue.
    for (ToggleButton* search : {v->get_search_blue_btn(), v->get_quick_search_blue_btn(), v->get_search_le_blue_btn(),
                                 v->get_quick_search_le_blue_btn()}) {
        // Only a checked button is touched. Its toggled signal leads to _run_search with false,
        // which also drops a search still waiting for its turn.
        if (search->isChecked()) {
            search->set_unchecked();
        }
    }
    {
        // Blocked, since their handler would look up the selected device; the one thing it does
        // for off, clearing _current_blue, follows directly.
        const block_signals blocked{v->get_spp_connect_blue_btn(), v->get_spp_connect_le_blue_btn()};
        v->get_spp_connect_blue_btn()->set_unchecked();
        v->get_spp_connect_le_blue_btn()->set_unchecked();
    }
    _current_blue = std::monostate{};
    _disable_connection_controls();
    // "unconnected" through the combo's own handler: the port closed, the
    // dock off, the radio and "Connect" buttons reset.
    choose_item(v->get_sn_select_cb(), HomeView::DefaultSNSelectCBValue);
    _message_widget->show_error_message(EquipmentLostErrorMessage(port));
}

void HomePresenter::_start_partial_refresh()
{
    TLOG_DEBUG("Connection info received, refreshing profiles");
    auto* thread = new RefreshProfilesAndPowerThread(_model.get());
    _connect_refresh_runner(thread);
    // finished comes however the refresh went, so the count taken at the choice is given back
    // after a failed refresh too.
    connect(thread, &QThread::finished, this, &HomePresenter::_end_pick_queries);
    _partial_refresh_thread = thread;
    // Registered before start(), as _keep_worker requires.
    _keep_worker(thread);
    thread->start();
}

void HomePresenter::_begin_pick_queries()
{
    // A count and not a flag, because another dongle can be picked while the first one's queries
    // run: two picks make 2, the first end leaves 1 and still holds, the second releases.
    ++_pick_queries;
}

void HomePresenter::_end_pick_queries()
{
    // At zero nothing is counted down, so an extra call does no harm; above zero only the call
    // that reaches 0 goes on.
    if (_pick_queries == 0 || --_pick_queries > 0) {
        return;
    }
    // The list is moved out before the loop, so an entry added while the searches start goes into
    // a fresh list and cannot upset the iteration.
    const QList<DeferredSearch> searches = std::exchange(_searches_after_pick, {});
    for (const DeferredSearch& search : searches) {
        // The user may have switched the button off, or it may be gone, since the search was put
        // off.
        if (search.button && search.button->isChecked()) {
            TLOG_DEBUG("选择设备的查询已结束, 开始搜索");
            _run_search(true, search.button, search.start);
        }
    }
    // Held commands follow the searches, in the order they were typed. They were logged when
    // typed, so they are only sent here.
    const QStringList sends = std::exchange(_sends_after_pick, {});
    for (const QString& command : sends) {
        _model->send_command_to_equipment(command);
    }
}

void HomePresenter::_on_blue_tab_changed(int index)
{
    HomeView* v = _view.get();
    QString refusal;
    if (has_current_blue()) {
        // A current device is tested first and refuses either direction, whatever searches are
        // running.
        refusal = kClassicTabMessage;
    } else if (index == 1 && (v->get_search_blue_btn()->isChecked() || v->get_quick_search_blue_btn()->isChecked())) {
        refusal = kStopClassicSearchMessage;
    } else if (index == 0 &&
               (v->get_search_le_blue_btn()->isChecked() || v->get_quick_search_le_blue_btn()->isChecked())) {
        refusal = kStopLESearchMessage;
    }
    QTabWidget* tab = v->get_blue_connect_tab();
    if (!refusal.isEmpty()) {
        _message_widget->show_error_message(refusal, QStringLiteral("Warning"));
        const block_signals blocked{tab};
        // The signal comes after the switch, so a refusal has to switch back. With a classic
        // search running, a click on the LE tab arrives as index 1 and returns to 0; the block
        // keeps that return from being judged as another change.
        tab->setCurrentIndex(index == 1 ? 0 : 1);
        return;
    }
    if (index == 0) {
        // One pair of radio buttons serves both modes; only the labels and the dock's title follow
        // the tab.
        v->get_a2dp_radio_btn()->setText(QStringLiteral("A2DP"));
        v->get_hfp_radio_btn()->setText(QStringLiteral("HFP"));
        v->get_a2dp_hfp_control_dock()->setWindowTitle(QStringLiteral("2.A2DP&&HFP Control"));
    } else if (index == 1) {
        v->get_a2dp_radio_btn()->setText(QStringLiteral("LEA"));
        v->get_hfp_radio_btn()->setText(QStringLiteral("LEV"));
        v->get_a2dp_hfp_control_dock()->setWindowTitle(QStringLiteral("2.LEA&&LEV Control"));
    }
}

ENCPresenter* HomePresenter::enc_presenter() const
{
    // The newest window, or null before the first is opened.
    return _enc_presenters.empty() ? nullptr : _enc_presenters.back().second.get();
}

void HomePresenter::_show_enc()
{
    // An interface whose port has been closed counts as present.
    std::shared_ptr<ZoltenQAPI> api = _model->get_api();
    // Several ENC windows may be open at once. Ones no longer visible are dropped below, at the
    // next opening, and not when they are closed.
    if (!api) {
        emit NormalWidgetSignalBus::instance().system_msg_signal(kNoEquipmentConnectErrorMessage);
        return;
    }
    // The windows closed since go: each opening makes a new one.
    std::erase_if(_enc_presenters, [](const auto& window) {
        const QWidget* view = window.second->view();
        return view == nullptr || !view->isVisible();
    });
    try {
        auto presenter = std::make_unique<ENCPresenter>(api.get());
        presenter->show();
        // The presenter was given only a bare pointer, so the shared interface is stored beside it
        // and lives on if the model changes dongles. Stored last: if construction or show()
        // throws, the list stays as it was.
        _enc_presenters.emplace_back(std::move(api), std::move(presenter));
    } catch (const std::exception& e) {
        TLOG_ERROR("打开 ENC 工具失败: {}", e.what());
    }
}

// ---------------------------------------------------------------- search and connection

void HomePresenter::_run_search(bool enable, ToggleButton* button, void (HomeModel::*start)())
{
    // Common path of the four search buttons. On without a dongle is refused, on during the
    // choice's queries is put off, on otherwise starts the given model method, and off always
    // stops.
    if (enable && _view->get_sn_select_cb()->currentText() == HomeView::DefaultSNSelectCBValue) {
        _message_widget->show_error_message(kNoEquipmentConnectErrorMessage);
        // Its off state comes back here and sends the stop notice.
        button->set_unchecked();
        return;
    }
    if (!enable) {
        // Removes the put-off search of this button alone, so that it does not start after the
        // queries although the user has cancelled it.
        _searches_after_pick.removeIf([button](const DeferredSearch& search) { return search.button == button; });
        emit _model->stop_search_signal();
        return;
    }
    if (_pick_queries_running()) {
        // Its replies would be taken in by the choice's hidden queries.
        TLOG_DEBUG("选择设备的查询仍在进行, 搜索稍后开始");
        // The button stays checked while it waits; _end_pick_queries takes that as the sign that
        // the search is still wanted.
        _searches_after_pick.append({button, start});
        return;
    }
    try {
        (_model.get()->*start)();
    } catch (const std::exception& e) {
        TLOG_ERROR("搜索启动失败: {}", e.what());
    }
}

void HomePresenter::_search_blue(bool enable)
{
    // The button passed is the one whose signal called this: it is switched off on refusal and
    // identifies the put-off search.
    _run_search(enable, _view->get_search_blue_btn(), &HomeModel::search_blue);
}

void HomePresenter::_search_le_blue(bool enable)
{
    _run_search(enable, _view->get_search_le_blue_btn(), &HomeModel::search_le_blue);
}

void HomePresenter::_search_blue_quickly(bool enable)
{
    _run_search(enable, _view->get_quick_search_blue_btn(), &HomeModel::search_blue_quick);
}

void HomePresenter::_search_le_blue_quickly(bool enable)
{
    _run_search(enable, _view->get_quick_search_le_blue_btn(), &HomeModel::search_le_blue_quick);
}

void HomePresenter::_blue_found(const QList<BlueVO>& devices)
{
    _view->get_search_blue_table()->set_blue(devices);
}

void HomePresenter::_le_blue_found(const QList<LEBlueVO>& devices)
{
    _view->get_search_le_blue_table()->set_blue(devices);
}

void HomePresenter::_blue_found_table_clicked()
{
    // The click is only logged. The connection handlers read the selection from the table
    // themselves when their button is pressed.
    const std::optional<BlueVO> selected = _view->get_search_blue_table()->current_selected();
    if (selected) {
        TLOG_DEBUG("Selected device: {} {}", selected->device_address(), selected->blue_name());
    } else {
        TLOG_DEBUG("Selected device: None");
    }
}

HomePresenter::CurrentBlue HomePresenter::_selected_blue_of_tab(bool le) const
{
    // Only the table of the given tab is asked. With no row selected there, the empty variant
    // returned is what _connection_guard tests for.
    if (le) {
        if (auto selected = _view->get_search_le_blue_table()->current_selected()) {
            return *selected;
        }
    } else if (auto selected = _view->get_search_blue_table()->current_selected()) {
        return *selected;
    }
    return {};
}

bool HomePresenter::_connection_guard(bool le, ToggleButton* button)
{
    // Both a selected device and a chosen dongle are needed. On refusal the button is put back, so
    // it does not show a connection that was not tried.
    if (std::holds_alternative<std::monostate>(_selected_blue_of_tab(le)) ||
        _view->get_sn_select_cb()->currentText() == HomeView::DefaultSNSelectCBValue) {
        button->set_unchecked();
        return false;
    }
    return true;
}

void HomePresenter::_connect_to_blue(bool enable)
{
    _connect_on_tab(false, enable);
}

void HomePresenter::_connect_to_le_blue(bool enable)
{
    _connect_on_tab(true, enable);
}

void HomePresenter::_connect_on_tab(bool le, bool enable)
{
    HomeView* v = _view.get();
    if (!_connection_guard(le, le ? v->get_connect_le_blue_btn() : v->get_connect_blue_btn())) {
        return;
    }
    if (!enable) {
        // The handler of the combo-driven resets blocks this signal, so this runs for a toggle
        // that really asks to disconnect.
        disconnet_blue();
        return;
    }
    try {
        const QString address = blue_address(_selected_blue_of_tab(le));
        le ? _model->connect_le_blue(address) : _model->connect_blue(address);
        // Set once the connect call has returned: if it throws, the earlier value stays.
        _current_blue = _selected_blue_of_tab(le);
        _model->open_a2dp_control();
    } catch (const std::exception& e) {
        TLOG_ERROR("连接蓝牙设备失败: {}", e.what());
    }
    v->get_a2dp_hfp_control_dock()->setEnabled(true);
    v->get_hfp_wideband_checkbox()->setEnabled(true);
    v->get_a2dp_stream_checkbox()->setEnabled(true);
    v->get_hfp_widget()->setEnabled(true);
    v->get_a2dp_widget()->setEnabled(true);
    _show_current_blue_fields();
}

void HomePresenter::_spp_connect_to_blue(bool enable)
{
    _spp_connect_on_tab(false, enable);
}

void HomePresenter::_spp_connect_to_le_blue(bool enable)
{
    _spp_connect_on_tab(true, enable);
}

void HomePresenter::_spp_connect_on_tab(bool le, bool enable)
{
    HomeView* v = _view.get();
    if (!_connection_guard(le, le ? v->get_spp_connect_le_blue_btn() : v->get_spp_connect_blue_btn())) {
        return;
    }
    if (!enable) {
        _current_blue = std::monostate{};
        return;
    }
    // Read once, so the device connected and the one remembered are the same.
    const CurrentBlue selected = _selected_blue_of_tab(le);
    try {
        const QString address = blue_address(selected);
        le ? _model->spp_connect_le_blue(address) : _model->spp_connect_blue(address);
    } catch (const std::exception& e) {
        TLOG_ERROR("SPP 连接失败: {}", e.what());
    }
    _current_blue = selected;
    _show_current_blue_fields();
}

void HomePresenter::_show_current_blue_fields()
{
    // From the first letter: a long name in the narrow field keeps its start.
    _view->get_name_lineedit()->setText(current_blue_name());
    _view->get_name_lineedit()->setCursorPosition(0);
    _view->get_address_lineedit()->setText(current_blue_address());
    _view->get_address_lineedit()->setCursorPosition(0);
}

void HomePresenter::_reset_blue()
{
    _reset_on_tab(false);
}

void HomePresenter::_reset_le_blue()
{
    _reset_on_tab(true);
}

void HomePresenter::_reset_on_tab(bool le)
{
    if (get_current_equipment_version().isEmpty()) {
        return;
    }
    if (le) {
        _view->get_search_le_blue_table()->clear_blue();
    } else {
        _view->get_search_blue_table()->clear_blue();
    }
    try {
        // One reset command serves both modes; only the table cleared above depends on the tab.
        _model->reset_blue();
    } catch (const std::exception& e) {
        TLOG_ERROR("复位失败: {}", e.what());
    }
}

ToggleButton* HomePresenter::_connect_button_of_mode() const
{
    // Passes on the exception of blue_mode() when the tab index is neither 0 nor 1.
    return blue_mode() == QStringLiteral("classic") ? _view->get_connect_blue_btn() : _view->get_connect_le_blue_btn();
}

void HomePresenter::disconnet_blue()
{
    HomeView* v = _view.get();
    {
        ToggleButton* button = _connect_button_of_mode();
        // Left live, the change would come back through _connect_on_tab with false and ask for the
        // disconnect twice.
        const block_signals blocked{button};
        button->set_unchecked();
    }
    try {
        _model->disconnect_blue();
    } catch (const std::exception& e) {
        TLOG_ERROR("断开蓝牙设备失败: {}", e.what());
    }
    // Done even if the model call threw, so the window does not keep a device it has given up.
    _current_blue = std::monostate{};
    // Signals live: the radio handlers run with no current device.
    v->get_a2dp_radio_btn()->setChecked(true);
    v->get_hfp_radio_btn()->setChecked(false);
    v->repaint();
    _disable_connection_controls();
}

void HomePresenter::_idle_message_received(const QString& text, DisplayModeEnum /*mode*/)
{
    // An exact match: a line that merely contains IDLE is ignored.
    if (text != QStringLiteral("IDLE")) {
        return;
    }
    TLOG_DEBUG("Device disconnected (IDLE)");
    {
        ToggleButton* button = _connect_button_of_mode();
        // The device is already gone when IDLE arrives. The block keeps the button's handler from
        // sending a disconnect command, which is also why disconnet_blue is not used here.
        const block_signals blocked{button};
        button->set_unchecked();
    }
    _current_blue = std::monostate{};
    _view->repaint();
    _disable_connection_controls();
}

void HomePresenter::_disable_connection_controls()
{
    _view->get_a2dp_hfp_control_dock()->setEnabled(false);
    _view->get_hfp_wideband_checkbox()->setEnabled(false);
    _view->get_a2dp_stream_checkbox()->setEnabled(false);
    _view->get_a2dp_widget()->setEnabled(false);
}

// ---------------------------------------------------------------- console lines

void HomePresenter::_send_text_to_interaction_textedit(const QString& text, DisplayModeEnum mode)
{
    const std::uint64_t before = _message->last_number();
    _message->add_message(text, std::nullopt, mode, MsgInOrOutTypeEnum::Send);
    // An unchanged number means that the text made no entry, so there is nothing to show or send.
    if (_message->last_number() == before) {
        return;
    }
    // Logged and shown before sending, so the line stands above its own reply.
    _fresh_interaction_textedit();
    // Only the newest entry is sent when the text split into several.
    if (const std::optional<MessageEntry> newest = _message->lastest_msg()) {
        // During the choice's queries only the sending waits; _end_pick_queries sends the command
        // later, while the console already shows it.
        if (_pick_queries_running()) {
            // Its reply would be taken in by the choice's hidden queries.
            _sends_after_pick.append(newest->command());
        } else {
            _model->send_command_to_equipment(newest->command());
        }
    }
}

void HomePresenter::_receive_text_to_interaction_textedit(const QString& text, DisplayModeEnum /*mode*/)
{
    // One entry for the line, however many consoles show it.
    if (_message->add_received_message(text)) {
        // Skipped when the line added no entry.
        _fresh_interaction_textedit();
    }
}

void HomePresenter::_system_text_to_interaction_textedit(const QString& text)
{
    _add_console_line(text, DisplayModeEnum::Codes, MsgInOrOutTypeEnum::System);
}

void HomePresenter::_add_console_line(const QString& text, std::optional<DisplayModeEnum> source,
                                      MsgInOrOutTypeEnum direction)
{
    const std::uint64_t before = _message->last_number();
    _message->add_message(text, source, DisplayModeEnum::Codes, direction);
    // Compared for difference and not for a step of one, as one text can split into several
    // entries.
    if (_message->last_number() != before) {
        _fresh_interaction_textedit();
    }
}

void HomePresenter::_fresh_interaction_textedit(bool full_refresh)
{
    _console_dock->refresh(full_refresh);
}

}  // namespace tessara
