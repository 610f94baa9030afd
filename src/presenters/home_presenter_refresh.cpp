// The main window's connection refresh and its single status queries: the
// "Refresh" button reads every fact of the dongle and the connected device on
// a RefreshConnectionInfoThread; "Get   RSSI", "Get  Power" and "Get SPP CH"
// read one fact each on a Tavrelle future.  Each reports busy while it runs
// and its progress in the status bar.

#include "presenters/home_presenter.h"

#include "cores/constants.h"
#include "models/home/refresh_connection_info_thread.h"
#include "models/home/refresh_profiles_and_power_thread.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "tavrelle/future.h"
#include "utils/logger.h"
#include "views/home_view.h"
#include "widgets/message_widget.h"

#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace tessara {
namespace {

// Two spellings are in use: "Error" for the codec, AVRCP and sample rate fields of a refresh,
// "ERROR" for the other fields. Neither contains a digit, so play_sample_rate falls back to its
// default when it finds one in the sample rate field.
const QString kFieldError = QStringLiteral("Error");
const QString kFactError = QStringLiteral("ERROR");

void show_status(const QString& text)
{
    emit MessageWidgetSignalBus::instance().show_status_message(text);
}

void report_running(bool running)
{
    emit NormalWidgetSignalBus::instance().is_running_signal(running);
}

/// Shows `text` from its beginning: a long name in a narrow field keeps its
/// first letters in sight.
void show_fact(QLineEdit* field, const QString& text)
{
    // setText leaves the cursor at the end, which scrolls a long text to its tail, so the cursor
    // must be moved after the text is set.
    field->setText(text);
    field->setCursorPosition(0);
}

/// The number, or "ERROR" for a value the model reports as missing.
QString number_or_error(int value, bool missing)
{
    // The caller decides what counts as missing, because the rule differs: an RSSI of -60 is a
    // real reading and only -1 means none, while power and SPP channel treat every negative number
    // as missing.
    return missing ? kFactError : QString::number(value);
}

QString error_of(const std::exception_ptr& error)
{
    return QString::fromStdString(tavrelle::error_text(error));
}

/// A future reading one number for `field`: the number, or "ERROR" for a
/// value below 0 and for a failure, which is logged as "Failed to get " +
/// `fact`.  With `flag` its end reports not busy; `callback` runs after a
/// value.  Not started.
std::shared_ptr<tavrelle::Future<int>> number_query(QObject* owner, std::function<int()> query, QLineEdit* field,
                                                    const char* fact, bool flag, const std::function<void()>& callback)
{
    // The caller still has to store the future and start it, which leaves room to attach more
    // handlers first, as the SPP channel query does. The callbacks hold field and fact as plain
    // pointers, so the widget must outlive the query and fact should be a string literal.
    auto task = tavrelle::make_future(owner, std::move(query));
    task->add_done_callback([field, flag, callback](int value) {
        show_fact(field, number_or_error(value, value < 0));
        // Not busy is reported before callback runs. If callback starts a further query that
        // reports busy, the window then stays busy for it; in the reverse order this report would
        // end that state too early.
        if (flag) {
            report_running(false);
        }
        if (callback) {
            callback();
        }
    });
    task->add_failure_callback([field, fact, flag](const std::exception_ptr& error) {
        // callback is not run on a failure, so a chain of queries built on it stops here.
        show_fact(field, kFactError);
        if (flag) {
            report_running(false);
        }
        TLOG_ERROR("Failed to get {}: {}", fact, error_of(error));
    });
    return task;
}

}  // namespace

void HomePresenter::_connect_refresh_signals()
{
    // The lambdas drop the checked argument of clicked and call the handlers with their default
    // arguments. The checked state must not slip in as flag, which decides whether busy and error
    // messages are shown.
    connect(_view->get_refresh_btn(), &QPushButton::clicked, this, [this] { _refresh_btn_clicked(); });
    connect(_view->get_rssi_btn(), &QPushButton::clicked, this, [this] { _get_rssi_btn_clicked(); });
    connect(_view->get_spp_ch_btn(), &QPushButton::clicked, this, [this] { _get_spp_ch_btn_clicked(); });
    connect(_view->get_power_btn(), &QPushButton::clicked, this, [this] { _power_btn_clicked(); });
}

// ---------------------------------------------------------------- refresh

void HomePresenter::_refresh_btn_clicked()
{
    // An empty version stands for no dongle, and without one no refresh is started.
    if (get_current_equipment_version().isEmpty()) {
        _message_widget->show_error_message(NoEquipmentConnectErrorMessage);
        return;
    }
    // The device of this moment: a later connection or disconnection does
    // not change what this refresh reads.
    std::optional<RefreshConnectionInfoThread::Device> device;
    // get_if returns a pointer into _current_blue, and the assignment copies what it points to, so
    // the thread never reads the presenter's own member. When neither type is held, device stays
    // empty and the refresh is started all the same.
    if (const auto* classic = std::get_if<BlueVO>(&_current_blue)) {
        device = *classic;
    } else if (const auto* le = std::get_if<LEBlueVO>(&_current_blue)) {
        device = *le;
    }
    auto* runner = new RefreshConnectionInfoThread(_model.get(), device);
    using Runner = RefreshConnectionInfoThread;
    // All connections are made before start, since a signal emitted before its connection exists
    // is lost. With this as context object the lambdas run on the presenter's thread even when the
    // runner emits from another one, as widgets require.
    connect(runner, &Runner::device_name_address_signal, this, [this](const QString& name, const QString& address) {
        show_fact(_view->get_name_lineedit(), name);
        show_fact(_view->get_address_lineedit(), address);
    });
    connect(runner, &Runner::device_name_address_error_signal, this, [this](const QString& text) {
        show_fact(_view->get_name_lineedit(), kFactError);
        show_fact(_view->get_address_lineedit(), kFactError);
        TLOG_ERROR("Failed to get device name/address: {}", text);
    });
    // Connects the signals this runner has in common with the profile and power runner. Only the
    // name, address, power, RSSI and no-device signals are handled here.
    _connect_refresh_runner(runner);
    connect(runner, &Runner::power_signal, this,
            [this](int level) { show_fact(_view->get_power_lineedit(), QString::number(level)); });
    connect(runner, &Runner::power_error_signal, this, [this](const QString& text) {
        show_fact(_view->get_power_lineedit(), kFactError);
        TLOG_ERROR("Failed to get power: {}", text);
    });
    connect(runner, &Runner::rssi_signal, this, [this](int rssi) {
        show_fact(_view->get_rssi_lineedit(), QString::number(rssi));
        // A value, an error and a missing device all clear this flag, so after the RSSI part of a
        // refresh the single RSSI query is not held back by it.
        _is_get_rssi = false;
    });
    connect(runner, &Runner::rssi_error_signal, this, [this](const QString& text) {
        show_fact(_view->get_rssi_lineedit(), kFactError);
        _is_get_rssi = false;
        TLOG_ERROR("Failed to get RSSI: {}", text);
    });
    // Without a device no name, address or RSSI can be read, so all three fields show the error.
    // The power field is left as it is by this signal.
    connect(runner, &Runner::no_blue_signal, this, [this] {
        show_fact(_view->get_name_lineedit(), kFactError);
        show_fact(_view->get_address_lineedit(), kFactError);
        show_fact(_view->get_rssi_lineedit(), kFactError);
        _is_get_rssi = false;
        show_status(QStringLiteral("Failed to refresh connection info: No Bluetooth device connected."));
    });
    _keep_worker(runner);
    _refresh_thread = runner;
    runner->start();
}

// ---------------------------------------------------------------- single queries

void HomePresenter::_get_rssi_btn_clicked(bool flag, const std::function<void()>& callback)
{
    // flag separates a query the user asked for from a quiet one: with false, neither the
    // missing-device message nor the busy state is shown. callback runs only after an answer has
    // arrived, so a caller cannot use it to learn that a query was refused or failed.
    if (!has_current_blue()) {
        if (flag) {
            emit NormalWidgetSignalBus::instance().system_msg_signal(NoBlueConnectErrorMessage);
        }
        return;
    }
    // One RSSI query at a time: a further request while one is open is dropped silently, and its
    // callback with it.
    if (_is_get_rssi) {
        return;
    }
    auto task = tavrelle::make_future(this, [model = _model.get()] { return model->get_rssi(); });
    task->add_done_callback([this, flag, callback](int rssi) {
        show_status(QStringLiteral("(08/10)Refreshing connection info..."));
        // RSSI readings are normally negative, so only -1 counts as missing here: -60 is shown as
        // "-60", -1 as "ERROR". A test for values below 0, as number_query makes, would reject
        // real readings.
        show_fact(_view->get_rssi_lineedit(), number_or_error(rssi, rssi == -1));
        _is_get_rssi = false;
        if (flag) {
            report_running(false);
        }
        if (callback) {
            callback();
        }
    });
    task->add_failure_callback([this, flag](const std::exception_ptr& error) {
        show_status(QStringLiteral("(08/10)Refreshing connection info..."));
        show_fact(_view->get_rssi_lineedit(), kFactError);
        // Must be cleared on failure as well. Left set, it would make each later request return at
        // the check above.
        _is_get_rssi = false;
        if (flag) {
            report_running(false);
        }
        TLOG_ERROR("Failed to get RSSI: {}", error_of(error));
    });
    _rssi_task = task;
    _keep_future(task);
    task->start();
    // Set only after start, which relies on the callbacks not running inside start itself. If one
    // did, it would clear the flag first, and this line would then block further queries. The busy
    // report below depends on the same order.
    _is_get_rssi = true;
    if (flag) {
        report_running(true);
    }
}

void HomePresenter::_power_btn_clicked(bool flag, const std::function<void()>& callback)
{
    if (!has_current_blue()) {
        if (flag) {
            emit NormalWidgetSignalBus::instance().system_msg_signal(NoBlueConnectErrorMessage);
        }
        return;
    }
    show_status(QStringLiteral("(09/10)Refreshing connection info..."));
    // There is no guard against a second query here, unlike with RSSI. Field, error text, busy
    // state and callback are all handled inside number_query.
    auto task = number_query(
        this, [model = _model.get()] { return model->get_power(); }, _view->get_power_lineedit(), "power", flag,
        callback);
    _power_task = task;
    _keep_future(task);
    task->start();
    if (flag) {
        report_running(true);
    }
}

void HomePresenter::_get_spp_ch_btn_clicked(bool flag, const std::function<void()>& callback)
{
    // No device check: the dongle is asked in any case.
    show_status(QStringLiteral("(10/10)Refreshing connection info..."));
    auto task = number_query(
        this, [model = _model.get()] { return model->get_spp_ch(); }, _view->get_spp_ch_lineedit(), "SPP channel", flag,
        callback);
    // Past its time limit the future runs neither callback but still settles,
    // once, cancelled: the window learns of the lost answer there.
    const std::weak_ptr<tavrelle::Tavrelle> settling = task;
    // The handler belongs to a connection of the task itself, so it holds only a weak pointer. A
    // shared one would make the task keep itself alive. It is connected before start, so that no
    // settling can be missed.
    connect(task.get(), &tavrelle::Tavrelle::settled_signal, this, [this, settling, flag] {
        const auto settled = settling.lock();
        // A normal end also settles, but then one of the two callbacks has already filled the
        // field and reported not busy. Only the cancelled case is left to handle here.
        if (!settled || !settled->cancelled()) {
            return;
        }
        show_fact(_view->get_spp_ch_lineedit(), kFactError);
        if (flag) {
            report_running(false);
        }
        TLOG_ERROR("Failed to get SPP channel: Timeout");
    });
    _spp_ch_task = task;
    _keep_future(task);
    // The time limit is what can bring about the cancelled ending handled above.
    task->start(SPP_CH_TIMEOUT_MSEC);
    if (flag) {
        report_running(true);
    }
}

// ---------------------------------------------------------------- progress and profile facts of a runner

template <typename Runner>
void HomePresenter::_connect_refresh_runner(Runner* runner)
{
    // Works with any runner type that has signals of these names and argument types; a missing one
    // shows up as a compile error, not at run time. Must be called before the runner is started.
    connect(runner, &Runner::status_message_signal, this, [](const QString& text) { show_status(text); });
    connect(runner, &Runner::running_signal, this, [](bool running) { report_running(running); });
    connect(runner, &Runner::a2dp_codec_signal, this, [this](const QString& codec) {
        show_fact(_view->get_a2dp_lineedit(), codec);
        TLOG_DEBUG("A2DP codec: {}", codec);
    });
    connect(runner, &Runner::hfp_codec_signal, this, [this](const QString& codec) {
        show_fact(_view->get_hfp_lineedit(), codec);
        TLOG_DEBUG("HFP codec: {}", codec);
    });
    connect(runner, &Runner::avrcp_version_signal, this, [this](const QString& version) {
        show_fact(_view->get_avrcp_lineedit(), version);
        TLOG_DEBUG("AVRCP version: {}", version);
    });
    connect(runner, &Runner::sample_rate_signal, this, [this](int rate) {
        show_fact(_view->get_sample_rate_lineedit(), QString::number(rate));
        TLOG_DEBUG("Sample rate: {}", rate);
    });
    connect(runner, &Runner::spp_ch_signal, this,
            [this](int channel) { show_fact(_view->get_spp_ch_lineedit(), QString::number(channel)); });
    const auto failed = [](QLineEdit* field, const QString& shown, const char* what) {
        // Everything is captured by value, because this inner lambda is stored in a connection and
        // runs long after failed has returned. The field pointers are fetched once, when
        // connecting.
        return [field, shown, what](const QString& text) {
            show_fact(field, shown);
            TLOG_ERROR("Failed to get {}: {}", what, text);
        };
    };
    connect(runner, &Runner::a2dp_codec_error_signal, this,
            failed(_view->get_a2dp_lineedit(), kFieldError, "A2DP codec"));
    connect(runner, &Runner::hfp_codec_error_signal, this, failed(_view->get_hfp_lineedit(), kFieldError, "HFP codec"));
    connect(runner, &Runner::avrcp_version_error_signal, this,
            failed(_view->get_avrcp_lineedit(), kFieldError, "AVRCP version"));
    connect(runner, &Runner::sample_rate_error_signal, this,
            failed(_view->get_sample_rate_lineedit(), kFieldError, "sample rate"));
    // Uses "ERROR" and not "Error", so the SPP channel field shows the same text here as after a
    // failed single query.
    connect(runner, &Runner::spp_ch_error_signal, this,
            failed(_view->get_spp_ch_lineedit(), kFactError, "SPP channel"));
}

// Both refresh runners report their progress and the profile facts alike.
template void HomePresenter::_connect_refresh_runner(RefreshConnectionInfoThread*);
// The template's body is in a .cpp file, so code elsewhere can link only against the
// instantiations named here. A further runner type used from another source file needs its own
// line.
template void HomePresenter::_connect_refresh_runner(RefreshProfilesAndPowerThread*);

}  // namespace tessara
