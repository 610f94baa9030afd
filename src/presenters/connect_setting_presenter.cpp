/*
 * Drives the connection settings window of a Bluetooth dongle: it reads the dongle's values into
 * the widgets and writes the user's changes back. Two separate fetches fill the window, the
 * general settings through a worker thread and the codec table through three chained tasks, and
 * each opens its own controls by setting its fetched flag. An apply turns the widgets' differences
 * from the last snapshot into a plan on the GUI thread, runs that plan on another thread and takes
 * a new snapshot at the end. The codec read and the apply announce their busy state on the shared
 * signal bus, which comes back to _set_running_state to close or open the window.
 */
#include "presenters/connect_setting_presenter.h"

#include "apis/zolten_api.h"
#include "components/a2dp_codec_table.h"
#include "cores/constants.h"
#include "cores/errors.h"
#include "dialog/device_class_widget.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "tavrelle/future.h"
#include "utils/codec_key.h"
#include "utils/logger.h"
#include "utils/py_format.h"
#include "views/connect_setting_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <tuple>
#include <typeinfo>

namespace tessara {

namespace {

// Gets the message by throwing the held exception again, since an exception_ptr cannot be read
// directly. `error` must not be null: rethrowing a null pointer is undefined. The text goes to the
// application log, while the pane gets the short kind from error_kind.
QString what_of(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Runs one step of a sequence on its own: its failure goes to the
// application log and the pane, and `on_failure` runs.
template <typename Step, typename Failure>
void guarded(Step&& step, Failure&& on_failure)
{
    try {
        step();
    } catch (...) {
        // current_exception() shares ownership of the exception, so the handler may rethrow it
        // more than once, as what_of and error_kind do in turn. An exception thrown by on_failure
        // itself is not caught here.
        on_failure(std::current_exception());
    }
}

}  // namespace

// Names the exception's type for the pane by rethrowing it. Handlers are tried from top to bottom,
// so a derived type has to stand above its base; a new specific error belongs above TessaraError
// and std::exception, or it is reported under their names. The result starts with a space so that
// it can be appended directly, as in "Failed to fetch codec order (TimeoutError)". `error` must
// not be null.
QString ConnectSettingPresenter::error_kind(const std::exception_ptr& error)
{
    QString kind;
    try {
        std::rethrow_exception(error);
    } catch (const InvalidArgumentError&) {
        kind = QStringLiteral("InvalidArgumentError");
    } catch (const InvalidValueError&) {
        kind = QStringLiteral("InvalidValueError");
    } catch (const ReplyFormatError&) {
        kind = QStringLiteral("ReplyFormatError");
    } catch (const LookupError&) {
        kind = QStringLiteral("LookupError");
    } catch (const TypeError&) {
        kind = QStringLiteral("TypeError");
    } catch (const ConnectionError&) {
        kind = QStringLiteral("ConnectionError");
    } catch (const TimeoutError&) {
        kind = QStringLiteral("TimeoutError");
    } catch (const StateError&) {
        kind = QStringLiteral("StateError");
    } catch (const TessaraError&) {
        kind = QStringLiteral("TessaraError");
    } catch (const std::exception&) {
        kind = QStringLiteral("Exception");
    } catch (...) {
        kind = QStringLiteral("UnknownError");
    }
    return QStringLiteral(" (") + kind + QLatin1Char(')');
}

// The order matters: the combo boxes are filled and preset before _take_applied_values, so that
// the first snapshot holds real selections, and the device class widget exists before
// _connect_signals connects to it. The closing _apply_fetch_state brings the controls in line with
// the fetched flags.
ConnectSettingPresenter::ConnectSettingPresenter(const QString& equipment_version, ZoltenQAPI* api, QObject* parent)
    : QObject(parent), api_(api)
{
    view_ = std::make_unique<ConnectSettingView>();
    model_ = std::make_shared<ConnectSettingModel>(api_);

    view_->get_avrcp_version_cb()->clear();
    // The items stand in the order of AVRCP_VERSIONS, so an item's index is also the version's
    // index in that list. _general_set_received relies on this when it selects a version by
    // indexOf.
    for (double version : AVRCP_VERSIONS) {
        view_->get_avrcp_version_cb()->addItem(py::str(version));
    }
    view_->get_input_mode_cb()->clear();
    view_->get_input_mode_cb()->addItems(INPUT_MODES);
    view_->get_output_mode_cb()->clear();
    view_->get_output_mode_cb()->addItems(OUTPUT_MODES);
    view_->get_output_mode_cb()->setCurrentText(QStringLiteral("Pellion"));
    // The volumes the dongle's command takes.
    view_->get_vol_spinbox()->setRange(ZoltenQAPI::DEFAULT_VOLUME_MIN, ZoltenQAPI::DEFAULT_VOLUME_MAX);

    // Lower-cased once here, because the equipment checks look for lower-case fragments with a
    // case-sensitive contains.
    equipment_version_ = equipment_version.toLower();
    device_class_widget_ = std::make_unique<DeviceClassWidget>();
    _take_applied_values();
    choose_variant();
    _connect_signals();
    _apply_fetch_state();
}

// Must not leave a running fetch thread as a child: QObject would delete it along with this
// object, and destroying a QThread that still runs ends the program. Each worker is therefore
// either waited for and deleted, or detached.
ConnectSettingPresenter::~ConnectSettingPresenter()
{
    if (apply_task_) {
        apply_task_->cancel();  // stops before its next write; what went out stays sent
    }
    // One deadline covers all the workers, so closing waits close_wait_ms in total and not that
    // long for each. Once it has passed, the remaining waits return at once if their thread still
    // runs.
    QDeadlineTimer deadline(timing_.close_wait_ms);
    for (const QPointer<GetGeneralSetThread>& worker : workers_) {
        if (!worker) {
            continue;
        }
        worker->request_stop();
        // Cuts the signals to this presenter only. The worker's own link from finished to
        // deleteLater stays, and a detached worker depends on it to be freed.
        worker->disconnect(this);
        if (worker->wait(deadline)) {
            delete worker.data();
            continue;
        }
        // Still inside a read: it ends with it (the read has its own
        // time-out) and deletes itself then; it holds its share of the model.
        worker->setParent(nullptr);
        TLOG_WARNING("General settings fetch still running when its window went away");
    }
}

// ---------------------------------------------------------------- model checks

bool ConnectSettingPresenter::_is_zolten_equipment() const
{
    return equipment_version_.contains(QStringLiteral("zolten"));
}

bool ConnectSettingPresenter::_is_zirel_equipment() const
{
    return equipment_version_.contains(QStringLiteral("zirel"));
}

// Picks the codec table's rows and the model calls that read and write them, by the first fragment
// found in the equipment name. It starts from the generic calls and replaces those that differ:
// zolten keeps the generic read_enabled, zirel replaces all five, and zandorc and zuvrel change
// just the table. A name that matches nothing gets the generic calls and an empty table.
void ConnectSettingPresenter::choose_variant()
{
    // These functions capture nothing and get the model as an argument, so a copy of the variant
    // can run on a task's thread without touching the presenter.
    const Variant generic{
        [](ConnectSettingModel& m, const QStringList& n) { return m.get_a2dp_codec_enabled(n); },
        [](ConnectSettingModel& m) { return m.get_a2dp_codec_order(); },
        [](ConnectSettingModel& m, const QStringList& n) { m.set_a2dp_codec_order(n); },
        [](ConnectSettingModel& m) { return m.get_a2dp_codec_sample(); },
        [](ConnectSettingModel& m, const QList<DiffTypeDict>& r) { m.set_a2dp_codec_changed(r); },
    };
    QList<CodecTypeDict> table;
    variant_ = generic;
    if (_is_zolten_equipment()) {
        table = ZoltenA2DPDefaultCodec();
        variant_.read_order = [](ConnectSettingModel& m) { return m.get_zolten_a2dp_codec_order(); };
        variant_.write_order = [](ConnectSettingModel& m, const QStringList& n) { m.set_zolten_a2dp_codec_order(n); };
        variant_.read_samples = [](ConnectSettingModel& m) { return m.get_zolten_a2dp_codec_sample(); };
        variant_.write_changed = [](ConnectSettingModel& m, const QList<DiffTypeDict>& r) {
            m.set_zolten_a2dp_codec_changed(r);
        };
    } else if (equipment_version_.contains(QStringLiteral("zandorc"))) {
        table = ZoltenA2DPDefaultCodec();
    } else if (_is_zirel_equipment()) {
        table = ZirelA2DPCodec();
        variant_.read_enabled = [](ConnectSettingModel& m, const QStringList& n) {
            return m.get_zirel_a2dp_codec_enabled(n);
        };
        variant_.read_order = [](ConnectSettingModel& m) { return m.get_zirel_a2dp_codec_order(); };
        variant_.write_order = [](ConnectSettingModel& m, const QStringList& n) { m.set_zirel_a2dp_codec_order(n); };
        variant_.read_samples = [](ConnectSettingModel& m) { return m.get_zirel_a2dp_codec_sample(); };
        variant_.write_changed = [](ConnectSettingModel& m, const QList<DiffTypeDict>& r) {
            m.set_zirel_a2dp_codec_changed(r);
        };
    } else if (equipment_version_.contains(QStringLiteral("zuvrel"))) {
        table = ZuvrelA2DPCodec();
    }
    view_->get_a2dp_table_widget()->loads(table);
}

// The controls that open and close with the general fetch. _apply_fetch_state looks them up by
// objectName in _general_settings_unavailable, so a control added here needs a distinct object
// name.
QList<QWidget*> ConnectSettingPresenter::general_controls() const
{
    return {view_->get_vol_spinbox(),
            view_->get_avrcp_version_cb(),
            view_->get_device_class_lineedit(),
            view_->get_select_device_class_dialog_btn(),
            view_->get_input_mode_cb(),
            view_->get_a2dp_profile_status_cb(),
            view_->get_hfp_profile_status_cb(),
            view_->get_avrcp_profile_status_cb(),
            view_->get_avrcp_connection_delay_spin(),
            view_->get_output_mode_cb()};
}

// Controls that stay disabled even after a successful fetch, depending on the equipment. The first
// match wins, and "zandor" also matches a name containing "zandorc". Equipment that matches none
// of the three, such as zirel, keeps both the input mode and the output mode closed.
QList<QWidget*> ConnectSettingPresenter::kept_disabled_controls() const
{
    if (equipment_version_.contains(QStringLiteral("zentok"))) {
        return {view_->get_output_mode_cb()};
    }
    if (equipment_version_.contains(QStringLiteral("zandor"))) {
        return {view_->get_input_mode_cb()};
    }
    if (_is_zolten_equipment()) {
        return {view_->get_input_mode_cb(), view_->get_avrcp_connection_delay_spin()};
    }
    return {view_->get_input_mode_cb(), view_->get_output_mode_cb()};
}

// ---------------------------------------------------------------- wiring and state

void ConnectSettingPresenter::_connect_signals()
{
    // The bus is one shared instance, so a busy state announced elsewhere in the application
    // closes this window too, not just one from its own tasks.
    connect(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal, this,
            [this](bool running) { _set_running_state(running); });
    connect(view_->get_table_item_up_btn(), &QToolButton::clicked, this, [this] { _move_selected_item_up(); });
    connect(view_->get_table_item_down_btn(), &QToolButton::clicked, this, [this] { _move_selected_item_down(); });
    A2DPCodecTable* table = view_->get_a2dp_table_widget();
    connect(table, &A2DPCodecTable::edit_btn_clicked, this, [this](int row) { _codec_edit_clicked(row); });
    connect(table, &A2DPCodecTable::row_enabled, this,
            [this](int row, bool enabled) { _codec_enabled_changed(row, enabled); });
    connect(view_->get_a2dp_table_sync_btn(), &QPushButton::clicked, this, [this] { _sync_table_data(); });
    connect(view_->get_general_set_refresh_btn(), &QPushButton::clicked, this, [this] { _sync_general_set(); });
    connect(view_->get_select_device_class_dialog_btn(), &QToolButton::clicked, this,
            [this] { _show_device_class_dialog(); });
    connect(device_class_widget_.get(), &DeviceClassWidget::device_class_result, this,
            [this](const QString& value) { _device_class_selected(value); });
    connect(view_->get_apply_btn(), &QPushButton::clicked, this, [this] { _apply_settings(); });
    connect(view_->get_cancel_btn(), &QPushButton::clicked, this, [this] { _close_view(); });
}

// Adds one trimmed line to the pane and scrolls to it; blank text is dropped. It touches widgets,
// so it belongs on the GUI thread: the apply's worker goes through ApplyReports instead.
void ConnectSettingPresenter::_append_log(const QString& text)
{
    const QString line = text.trimmed();
    if (line.isEmpty()) {
        return;
    }
    QPlainTextEdit* pane = view_->get_log_textedit();
    pane->appendPlainText(line);
    pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
}

// Recomputes which controls are open from the fetched flags alone, so it may be called at any time
// and repeatedly. A control disabled by hand opens again on the next call unless its name is in
// _general_settings_unavailable or it is one of the kept disabled controls.
void ConnectSettingPresenter::_apply_fetch_state()
{
    for (QWidget* control : general_controls()) {
        control->setEnabled(_general_settings_fetched &&
                            !_general_settings_unavailable.contains(control->objectName()));
    }
    // Has to come after the loop above, which has just enabled these controls along with the
    // others. Before a fetch there is nothing to undo, as that loop disabled them all.
    if (_general_settings_fetched) {
        for (QWidget* control : kept_disabled_controls()) {
            control->setEnabled(false);
        }
    }
    view_->get_a2dp_table_widget()->setEnabled(_table_data_fetched);
    view_->get_table_item_up_btn()->setEnabled(_table_data_fetched);
    view_->get_table_item_down_btn()->setEnabled(_table_data_fetched);
    // One fetched half is enough to apply: _apply_settings leaves the other half out of its plan.
    view_->get_apply_btn()->setEnabled(_general_settings_fetched || _table_data_fetched);
}

// Going busy disables the view as a whole and leaves the flags of the single controls alone. Going
// idle recomputes them, which also picks up what a fetch has changed in the meantime.
void ConnectSettingPresenter::_set_running_state(bool running)
{
    // The window's own apply keeps it disabled whoever clears the busy state.
    const bool idle = !running && !applying_;
    view_->setEnabled(idle);
    if (idle) {
        _apply_fetch_state();
    }
}

// Records what the widgets show as the values to compare with. _general_writes makes a step for a
// setting only where the widget differs from this snapshot, so it must be retaken whenever code,
// and not the user, has filled the widgets.
void ConnectSettingPresenter::_take_applied_values()
{
    applied_.vol = view_->get_vol_spinbox()->value();
    applied_.avrcp_index = view_->get_avrcp_version_cb()->currentIndex();
    applied_.device_class = view_->get_device_class_lineedit()->text();
    applied_.a2dp = view_->get_a2dp_profile_status_cb()->isChecked();
    applied_.hfp = view_->get_hfp_profile_status_cb()->isChecked();
    applied_.avrcp = view_->get_avrcp_profile_status_cb()->isChecked();
    applied_.delay = view_->get_avrcp_connection_delay_spin()->value();
    applied_.output_mode = view_->get_output_mode_cb()->currentText();
    applied_.input_mode = view_->get_input_mode_cb()->currentText();
}

// ---------------------------------------------------------------- general fetch

void ConnectSettingPresenter::_sync_general_set()
{
    _append_log(QStringLiteral("Fetching general settings..."));
    // Cleared before the worker starts, so that the general controls stay closed, and an apply
    // leaves them out, until a record with at least one value arrives.
    _general_settings_fetched = false;
    _general_settings_unavailable.clear();
    _apply_fetch_state();

    if (worker_) {
        // A fetch still under way is cut off: its late outcome goes nowhere.
        worker_->request_stop();
        worker_->disconnect(this);
    }
    // Tags the signals and the time limit of this fetch. A signal already queued to this thread
    // can still be delivered after the disconnect above; its lambda then holds an older number and
    // does nothing.
    const int fetch = ++fetch_number_;
    fetch_completed_ = false;
    auto* worker = new GetGeneralSetThread(api_, model_, this);
    worker_ = worker;
    // Drops the entries of workers that have deleted themselves. The list keeps cut-off workers as
    // well as the current one, because the destructor has to stop and wait for all that still run.
    workers_.removeAll(nullptr);
    workers_.append(worker);
    // Shared by the two lambdas below: the record's arrival sets it, and the end of the run reads
    // it. A run that ends without delivering a record does not count as completed.
    auto record_seen = std::make_shared<bool>(false);
    connect(worker, &GetGeneralSetThread::general_set_signal, this,
            [this, fetch, record_seen](const GeneralSetDict& record) {
                if (fetch == fetch_number_) {
                    *record_seen = true;
                    _general_set_received(record);
                }
            });
    connect(worker, &GetGeneralSetThread::progress_signal, this, [this, fetch](const QString& text) {
        if (fetch == fetch_number_) {
            _append_log(text);
        }
    });
    connect(worker, &GetGeneralSetThread::is_running, this, [this, fetch, record_seen](bool running) {
        if (fetch != fetch_number_) {
            return;
        }
        if (!running && *record_seen) {
            fetch_completed_ = true;
        }
        _set_running_state(running);
    });
    if (timing_.general_worker_gone) {
        // The view as context: a cut-off worker is disconnected from this presenter.
        connect(worker, &QObject::destroyed, view_.get(), timing_.general_worker_gone);
    }
    // Deleted once it has finished, never while it runs, cut off or not.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Each fetch gets its own timer, which is not cancelled when the fetch ends. The number it
    // carries makes it harmless later: _abandon_general_fetch ignores a fetch that is completed or
    // no longer the current one.
    QTimer::singleShot(timing_.general_fetch_limit_ms, this, [this, fetch] { _abandon_general_fetch(fetch); });
    worker->start();
}

// Gives up on a fetch that has exceeded its time limit, so that a dongle that does not answer
// cannot keep the window closed. The thread is asked to stop but not waited for.
void ConnectSettingPresenter::_abandon_general_fetch(int fetch)
{
    if (fetch != fetch_number_ || fetch_completed_) {
        return;
    }
    if (worker_) {
        worker_->request_stop();
        worker_->disconnect(this);
    }
    // For example, if fetch 3 runs out of time the number becomes 4, so callbacks holding 3 are
    // ignored, and the next refresh takes 5.
    ++fetch_number_;  // nothing more of this fetch reaches the window
    // The worker's own end-of-run signal is disconnected by now, so the window has to be released
    // here.
    _set_running_state(false);
}

// Fills the widgets from a fetched record, each setting in its own guarded step, so that one bad
// value closes one control and the rest still load. A value missing from the record leaves its
// widget as it was. The volume and the input mode are not taken from the record at all.
void ConnectSettingPresenter::_general_set_received(const GeneralSetDict& record)
{
    const bool present = record.any_present();
    _append_log(present ? QStringLiteral("General settings fetched")
                        : QStringLiteral("General settings fetch failed: no valid data returned"));
    _general_settings_unavailable.clear();
    // A record without a single value counts as a failed fetch: the general controls stay closed
    // and the steps below find nothing to set.
    _general_settings_fetched = present;
    if (!present) {
        TLOG_ERROR("未从设备获取到通用设置数据");
        _append_log(QStringLiteral("No general settings were returned by the device"));
    }
    // Runs before the steps, because it enables the general controls; run after them, it would
    // have to rely on the unavailable set alone to keep a failed one closed.
    _apply_fetch_state();

    // Runs `body` and, if it throws, logs the message, shows the kind in the pane and closes
    // `control`. The name goes into the unavailable set because _apply_fetch_state runs again when
    // the fetch reports its end and would otherwise reopen the control.
    const auto step = [this](const char* log_text, const char* pane_text, QWidget* control, auto&& body) {
        guarded(body, [&](const std::exception_ptr& error) {
            TLOG_ERROR("{}{}", log_text, what_of(error));
            _append_log(QString::fromUtf8(pane_text) + error_kind(error));
            _general_settings_unavailable.insert(control->objectName());
            control->setEnabled(false);
        });
    };
    step("获取AVRCP版本失败: ", "Failed to read AVRCP version", view_->get_avrcp_version_cb(), [&] {
        // Both a missing value and -1 mean that no version was read; the combo box keeps its
        // selection and no failure is reported.
        if (!record.avrcp_version || *record.avrcp_version == -1) {
            return;
        }
        // Looks the version up by value, since the combo box works with indexes. A version outside
        // the list throws into the guarded step, which closes the combo box rather than showing a
        // wrong version.
        const qsizetype index = AVRCP_VERSIONS.indexOf(*record.avrcp_version);
        if (index < 0) {
            throw InvalidValueError(py::str(*record.avrcp_version) + QStringLiteral(" is not in list"));
        }
        view_->get_avrcp_version_cb()->setCurrentIndex(static_cast<int>(index));
        applied_.avrcp_index = static_cast<int>(index);
    });
    step("设置设备类别失败: ", "Failed to read device class", view_->get_device_class_lineedit(), [&] {
        // Takes a device class of exactly six characters. One of another length is passed over
        // without an error, and the field keeps its text.
        if (record.search_class_of_device && record.search_class_of_device->size() == 6) {
            view_->get_device_class_lineedit()->setText(*record.search_class_of_device);
            applied_.device_class = *record.search_class_of_device;
        }
    });
    // Shared step for the three profile boxes. An empty optional means the state is unknown, so
    // neither the box nor its applied value changes.
    const auto profile = [&](const char* log_text, const char* pane_text, QCheckBox* box,
                             const std::optional<bool>& status, bool& applied) {
        step(log_text, pane_text, box, [&] {
            if (status) {
                box->setChecked(*status);
                applied = *status;
            }
        });
    };
    profile("设置A2DP Profile状态失败: ", "Failed to read A2DP profile status", view_->get_a2dp_profile_status_cb(),
            record.a2dp_profile_status, applied_.a2dp);
    profile("设置HFP Profile状态失败: ", "Failed to read HFP profile status", view_->get_hfp_profile_status_cb(),
            record.hfp_profile_status, applied_.hfp);
    profile("设置AVRCP Profile状态失败: ", "Failed to read AVRCP profile status", view_->get_avrcp_profile_status_cb(),
            record.avrcp_profile_status, applied_.avrcp);
    step("设置AVRCP连接延迟失败: ", "Failed to read AVRCP connection delay", view_->get_avrcp_connection_delay_spin(),
         [&] {
             if (record.avrcp_connection_delay && *record.avrcp_connection_delay != -1) {
                 view_->get_avrcp_connection_delay_spin()->setValue(*record.avrcp_connection_delay);
                 applied_.delay = *record.avrcp_connection_delay;
             }
         });
    step("设置输出模式失败: ", "Failed to read output mode", view_->get_output_mode_cb(), [&] {
        if (!record.mode || record.mode->isEmpty()) {
            return;
        }
        _append_log(QStringLiteral("Device mode fetched: ") + *record.mode);
        const QString lower = record.mode->toLower();
        QComboBox* modes = view_->get_output_mode_cb();
        // The device's mode text is matched by fragment, ignoring case, and translated to the
        // window's own item names: "usb" selects WDM, "i2s" selects Pellion. A text with none of
        // the three fragments leaves the selection alone.
        if (lower.contains(QStringLiteral("usb"))) {
            modes->setCurrentText(QStringLiteral("WDM"));
        } else if (lower.contains(QStringLiteral("i2s"))) {
            modes->setCurrentText(QStringLiteral("Pellion"));
        } else if (lower.contains(QStringLiteral("analog"))) {
            modes->setCurrentText(QStringLiteral("Analog"));
        }
    });
    // Retaken from the widgets and not from the record, because a widget may show something else:
    // a spin box clamps a value outside its range. Without this, the next apply could find a
    // difference that the user never made.
    _take_applied_values();
}

// ---------------------------------------------------------------- codec read

void ConnectSettingPresenter::_sync_table_data()
{
    _table_data_fetched = false;
    _apply_fetch_state();
    TLOG_INFO("Syncing A2DP table data...");
    _append_log(QStringLiteral("Syncing A2DP codec settings..."));

    // The names are taken in the table's present row order, and the states that come back are
    // assigned by row position in _enabled_fetched.
    codec_names_.clear();
    for (const CodecTypeDict& row : view_->get_a2dp_table_widget()->dumps()) {
        codec_names_.append(row.name.toUpper());
    }
    // Local copies for the tasks to capture, so that their work does not read members of this
    // object from another thread.
    const std::shared_ptr<ConnectSettingModel> model = model_;
    const Variant variant = variant_;
    const QStringList names = codec_names_;

    auto enable_task =
        tavrelle::make_future(this, [model, variant, names] { return variant.read_enabled(*model, names); });
    auto order_task = tavrelle::make_future(this, [model, variant] { return variant.read_order(*model); });
    auto sample_task = tavrelle::make_future(this, [model, variant] { return variant.read_samples(*model); });
    enable_task->add_done_callback([this](const QList<bool>& states) { _enabled_fetched(states); });
    enable_task->add_failure_callback([this](std::exception_ptr e) {
        _codec_chain_failed("获取A2DP编解码器启用状态失败: ", "Failed to fetch codec enabled states", e);
    });
    order_task->add_done_callback([this](const QStringList& keys) { _order_fetched(keys); });
    order_task->add_failure_callback([this](std::exception_ptr e) {
        _codec_chain_failed("获取A2DP编解码器顺序失败: ", "Failed to fetch codec order", e);
    });
    sample_task->add_done_callback([this](const QList<CodecSampleRecord>& records) { _samples_fetched(records); });
    sample_task->add_failure_callback([this](std::exception_ptr e) {
        _codec_chain_failed("获取A2DP编解码器采样失败: ", "Failed to fetch codec sample rates", e);
    });
    // Stored before the first start, because _enabled_fetched and _order_fetched start the next
    // task through these members.
    enable_task_ = enable_task;
    order_task_ = order_task;
    sample_task_ = sample_task;

    enable_task->start();
    emit NormalWidgetSignalBus::instance().is_running_signal(true);
}

// Common end for a failure in any of the three reads. The later tasks are not started and
// _table_data_fetched stays false, so the table remains closed; the busy state must be cleared
// here, as _samples_fetched will not run to do it.
void ConnectSettingPresenter::_codec_chain_failed(const char* log_text, const char* pane_text,
                                                  const std::exception_ptr& error)
{
    TLOG_ERROR("{}{}", log_text, what_of(error));
    _append_log(QString::fromUtf8(pane_text) + error_kind(error));
    emit NormalWidgetSignalBus::instance().is_running_signal(false);
}

// Assigns the states by position, which holds only while the rows stand in the order the names
// were taken in. That is why the order is read, and the rows sorted, after this step.
void ConnectSettingPresenter::_enabled_fetched(const QList<bool>& states)
{
    A2DPCodecTable* table = view_->get_a2dp_table_widget();
    // Bounded by both lengths: with 5 states and 4 rows the last state is ignored, and with fewer
    // states the remaining rows keep their flags.
    for (int row = 0; row < states.size() && row < table->rowCount(); ++row) {
        CodecTypeDict data = table->get_row_data(row);
        data.is_enabled = states[row];
        table->set_row_data(row, data);
    }
    _append_log(QStringLiteral("Codec enabled states fetched"));
    order_task_->start();
}

// An empty order is reported but does not break the chain: the rows keep their present order and
// the sample options are still read.
void ConnectSettingPresenter::_order_fetched(const QStringList& keys)
{
    if (!keys.isEmpty()) {
        view_->get_a2dp_table_widget()->sort_by_name(keys);
        _append_log(QStringLiteral("Codec order fetched: ") + keys.join(QStringLiteral(", ")));
    } else {
        TLOG_ERROR("获取A2DP编解码器顺序失败");
        _append_log(QStringLiteral("Failed to fetch codec order"));
    }
    sample_task_->start();
}

// Last link of the chain. Records are matched to rows by name, because the rows may have been
// sorted since the chain began; a record without a row is reported and skipped.
void ConnectSettingPresenter::_samples_fetched(const QList<CodecSampleRecord>& records)
{
    A2DPCodecTable* table = view_->get_a2dp_table_widget();
    for (const CodecSampleRecord& record : records) {
        const int row = table->get_row_index_by_name(record.name);
        if (row < 0) {
            TLOG_ERROR("找不到A2DP编解码器 {} 的行索引", record.name);
            _append_log(QStringLiteral("Codec row not found: ") + record.name);
            continue;
        }
        CodecTypeDict data = table->get_row_data(row);
        data.description = record.options;
        table->set_row_data(row, data);
    }
    // Not one option read answered: the rows did not come from the dongle,
    // and the table stays closed to edits and applies.
    const bool none_read = std::all_of(records.begin(), records.end(), [](const CodecSampleRecord& record) {
        return record.options.contains(QStringLiteral("Fetch Error"));
    });
    if (none_read) {
        TLOG_ERROR("A2DP编解码器设置读取失败: 设备没有回应任何编解码器查询");
        _append_log(QStringLiteral("A2DP codec fetch failed: the dongle answered none of the codec reads"));
        emit NormalWidgetSignalBus::instance().is_running_signal(false);
        return;
    }
    // Makes the fetched rows the ones that later edits are compared with, for both the order and
    // the changed rows. It has to happen before the table opens for editing.
    table->update_original_data();
    _table_data_fetched = true;
    _apply_fetch_state();
    _append_log(QStringLiteral("A2DP codec settings synced"));
    emit NormalWidgetSignalBus::instance().is_running_signal(false);
}

// ---------------------------------------------------------------- apply

void ConnectSettingPresenter::_apply_settings()
{
    if (applying_) {
        return;
    }
    _append_log(QStringLiteral("Applying connection settings..."));
    if (!_general_settings_fetched && !_table_data_fetched) {
        _append_log(QStringLiteral("No settings to apply; fetch general or A2DP settings first"));
        return;
    }
    // Everything is read from the window now; it stays disabled while the
    // writes run on their own thread.
    ApplyPlan plan;
    if (_general_settings_fetched) {
        plan.general = _general_writes();
    }
    plan.codecs = _table_data_fetched;
    if (plan.codecs) {
        A2DPCodecTable* table = view_->get_a2dp_table_widget();
        // The names are listed in the order the rows have now, so this list is also the codec
        // order to write if the user has moved rows.
        for (const CodecTypeDict& row : table->dumps()) {
            plan.names.append(row.name.toUpper());
        }
        plan.order_changed = table->is_order_changed();
        plan.changed = table->get_diff_data();
    }

    // Set before the busy signal goes out. From here until _apply_done, an idle signal from
    // elsewhere on the bus cannot reopen the window.
    applying_ = true;
    view_->setCursor(Qt::BusyCursor);
    emit NormalWidgetSignalBus::instance().is_running_signal(true);

    // The worker's lines reach the pane through a lock and a timer of the
    // GUI thread, never through a call it posts itself.
    const auto reports = std::make_shared<ApplyReports>();
    apply_reports_ = reports;
    // Created on the first apply and reused by later ones, so the timeout is connected once and
    // lines are not shown twice.
    if (apply_reports_timer_ == nullptr) {
        apply_reports_timer_ = new QTimer(this);
        apply_reports_timer_->setInterval(20);
        connect(apply_reports_timer_, &QTimer::timeout, this, [this] { _show_apply_reports(); });
    }
    apply_reports_timer_->start();
    const ApplyStep::Report report = [reports](const QString& line) {
        const std::lock_guard lock(reports->mutex);
        reports->lines.append(line);
    };
    // The worker just stores these widget pointers under the lock and never uses the widgets;
    // _apply_done disables them on the GUI thread.
    const auto failed = [reports](const QList<QWidget*>& controls) {
        const std::lock_guard lock(reports->mutex);
        reports->failed_controls.append(controls);
    };
    // Captures the model, the variant and the plan by value and not `this`, so the writes use no
    // state of the window or the presenter.
    auto task = tavrelle::make_future(this, [model = model_, variant = variant_, plan, report, failed] {
        return _run_apply(model, variant, plan, report, failed);
    });
    task->add_done_callback([this, plan](const ApplyOutcome& outcome) { _apply_done(plan, outcome); });
    task->add_failure_callback([this, plan](std::exception_ptr error) {
        TLOG_ERROR("应用连接设置失败: {}", what_of(error));
        _apply_done(plan, ApplyOutcome{false, error});
    });
    apply_task_ = task;
    task->start();
}

// Builds one step for each general setting that differs from applied_; with a volume of 10 applied
// and 12 shown, it makes one step that writes 12. The profiles share a step. Steps capture plain
// values because they run on another thread; their control pointers are there only to be disabled
// after a failure. The order of the list is the order of the writes.
QList<ConnectSettingPresenter::ApplyStep> ConnectSettingPresenter::_general_writes()
{
    QList<ApplyStep> steps;
    // The accepted ranges are added to the pane's line just when a write fails with
    // InvalidArgumentError; see _run_apply.
    const QString volume_range = QStringLiteral("accepted range %1 to %2")
                                     .arg(ZoltenQAPI::DEFAULT_VOLUME_MIN)
                                     .arg(ZoltenQAPI::DEFAULT_VOLUME_MAX);
    const QString avrcp_range = QStringLiteral("accepted range %1 to %2")
                                    .arg(ZoltenQAPI::AVRCP_VERSION_CODE_MIN)
                                    .arg(ZoltenQAPI::AVRCP_VERSION_CODE_MAX);

    QSpinBox* vol = view_->get_vol_spinbox();
    if (vol->value() != applied_.vol) {
        const int value = vol->value();
        steps.append({[value](ConnectSettingModel& model, const ApplyStep::Report& report) {
                          report(QStringLiteral("Writing default volume: %1...").arg(value));
                          model.set_vol(value);
                          report(QStringLiteral("Default volume set to: ") + QString::number(value));
                      },
                      "设置默认音量失败: ",
                      "Failed to set default volume",
                      volume_range,
                      {vol}});
    }
    QComboBox* avrcp = view_->get_avrcp_version_cb();
    if (avrcp->currentIndex() != applied_.avrcp_index) {
        // The model gets the position in the combo box, not the version number: the third item is
        // sent as index 2.
        const int index = avrcp->currentIndex();
        steps.append({[index](ConnectSettingModel& model, const ApplyStep::Report& report) {
                          report(QStringLiteral("Writing AVRCP version index: %1...").arg(index));
                          model.set_avrcp_version(index);
                          report(QStringLiteral("AVRCP version set to index: ") + QString::number(index));
                      },
                      "设置AVRCP版本失败: ",
                      "Failed to set AVRCP version",
                      avrcp_range,
                      {avrcp}});
    }
    QLineEdit* cod = view_->get_device_class_lineedit();
    if (cod->text() != applied_.device_class) {
        const QString text = cod->text();
        // Both the text field and its dialog button are named as controls, so a failed write
        // closes both ways of changing the device class.
        steps.append({[text](ConnectSettingModel& model, const ApplyStep::Report& report) {
                          report(QStringLiteral("Writing device class: %1...").arg(text));
                          model.set_search_device(text);
                          report(QStringLiteral("Device class set to: ") + text);
                      },
                      "设置设备类别失败: ",
                      "Failed to set device class",
                      QStringLiteral("accepted six hex digits"),
                      {cod, view_->get_select_device_class_dialog_btn()}});
    }
    QCheckBox* a2dp = view_->get_a2dp_profile_status_cb();
    QCheckBox* hfp = view_->get_hfp_profile_status_cb();
    QCheckBox* avrcp_box = view_->get_avrcp_profile_status_cb();
    struct Profile {
        QString name;
        QString label;
        bool enable;
    };
    QList<Profile> profiles;
    // The order here is the order of the writes: AVRCP, then HFP, then A2DP. The lower-case name
    // goes to the model and the label to the pane.
    for (const auto& [name, label, box, applied] :
         {std::tuple{"avrcp", "AVRCP", avrcp_box, applied_.avrcp}, std::tuple{"hfp", "HFP", hfp, applied_.hfp},
          std::tuple{"a2dp", "A2DP", a2dp, applied_.a2dp}}) {
        if (box->isChecked() != applied) {
            profiles.append({QString::fromLatin1(name), QString::fromLatin1(label), box->isChecked()});
        }
    }
    if (!profiles.isEmpty()) {
        // All changed profiles go into one step, so a failure in one of them closes all three
        // boxes, including any that were already written.
        steps.append({[profiles](ConnectSettingModel& model, const ApplyStep::Report& report) {
                          // A failure skips the profiles after it.
                          for (const Profile& p : profiles) {
                              const QString state = p.enable ? QStringLiteral("enabled") : QStringLiteral("disabled");
                              report(QStringLiteral("Writing %1 profile status: %2...").arg(p.label, state));
                              model.set_profile_status(p.name, p.enable);
                              report(p.label + QStringLiteral(" profile ") + state);
                          }
                      },
                      "设置Profile状态失败: ",
                      "Failed to set profile status",
                      QString(),
                      {a2dp, hfp, avrcp_box}});
    }
    QSpinBox* delay = view_->get_avrcp_connection_delay_spin();
    if (delay->value() != applied_.delay) {
        const int value = delay->value();
        // Sends nothing to the dongle: the step exists to tell the user that the selection was
        // noted but not written. The input mode below is handled in the same way.
        steps.append({[value](ConnectSettingModel&, const ApplyStep::Report& report) {
                          report(QStringLiteral("AVRCP connection delay selected: ") + QString::number(value) +
                                 QStringLiteral(" ms (device write is not supported)"));
                      },
                      "设置AVRCP连接延迟失败: ",
                      "Failed to set AVRCP connection delay",
                      QString(),
                      {delay}});
    }
    QComboBox* input = view_->get_input_mode_cb();
    if (input->currentText() != applied_.input_mode) {
        const QString text = input->currentText();
        steps.append({[text](ConnectSettingModel&, const ApplyStep::Report& report) {
                          report(QStringLiteral("Input mode selected: ") + text +
                                 QStringLiteral(" (device write is not supported)"));
                      },
                      "设置输入模式失败: ",
                      "Failed to set input mode",
                      QString(),
                      {input}});
    }
    QComboBox* output = view_->get_output_mode_cb();
    if (output->currentText() != applied_.output_mode) {
        const QString text = output->currentText();
        steps.append({[text](ConnectSettingModel& model, const ApplyStep::Report& report) {
                          const QString lower = text.toLower();
                          // 0 is a placeholder that is never sent: a branch below either sets the
                          // mode, so that "WDM" gives 1, "Pellion" 2 and "Analog" 4, or throws.
                          // The throw happens on the worker and reaches the pane with the list of
                          // accepted modes.
                          int mode = 0;
                          if (lower.contains(QStringLiteral("wdm"))) {
                              mode = 1;
                          } else if (lower.contains(QStringLiteral("pellion"))) {
                              mode = 2;
                          } else if (lower.contains(QStringLiteral("analog"))) {
                              mode = 4;
                          } else {
                              throw InvalidArgumentError(QStringLiteral("不支持的输出模式: ") + text);
                          }
                          report(QStringLiteral("Writing output mode: %1...").arg(text));
                          model.send_mode(mode);
                          report(QStringLiteral("Output mode set to: ") + text);
                      },
                      "设置输出模式失败: ",
                      "Failed to set output mode",
                      QStringLiteral("accepted WDM, Pellion, Analog"),
                      {output}});
    }
    return steps;
}

// Carries out the plan and reports through the two callbacks. A failed general step does not stop
// those after it, while a failure among the codec writes ends that part and is handed back in the
// outcome.
ConnectSettingPresenter::ApplyOutcome
ConnectSettingPresenter::_run_apply(const std::shared_ptr<ConnectSettingModel>& model, const Variant& variant,
                                    const ApplyPlan& plan, const ApplyStep::Report& report,
                                    const std::function<void(const QList<QWidget*>&)>& failed)
{
    // On the apply's own thread: every write in the window's fixed order,
    // each waiting as its command does; the window hears of each step.
    const auto stopping = [] { return QThread::currentThread()->isInterruptionRequested(); };
    for (const ApplyStep& step : plan.general) {
        if (stopping()) {
            // An empty outcome: no codec was written and no error is held. The codec part is
            // skipped as well.
            return {};
        }
        try {
            step.run(*model, report);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            TLOG_ERROR("{}{}", step.log_text, what_of(error));
            QString line = QString::fromUtf8(step.pane_text) + error_kind(error);
            // Rethrown a second time just to find the type. The accepted values help only if the
            // argument was refused, as in "Failed to set device class (InvalidArgumentError):
            // accepted six hex digits"; for other errors the line stays as it is.
            try {
                std::rethrow_exception(error);
            } catch (const InvalidArgumentError&) {
                if (!step.accepted.isEmpty()) {
                    line += QStringLiteral(": ") + step.accepted;
                }
            } catch (...) {}
            report(line);
            failed(step.controls);
        }
    }
    if (!plan.codecs) {
        report(QStringLiteral("General settings applied"));
        return {};
    }
    ApplyOutcome outcome;
    // One try covers the order and the rows, so if writing the order fails no row is written.
    try {
        if (plan.order_changed && !stopping()) {
            report(QStringLiteral("Writing A2DP codec order: %1...").arg(plan.names.join(QStringLiteral(", "))));
            variant.write_order(*model, plan.names);
            // Set after the write has returned, so a write that throws does not count as done.
            outcome.codecs_written = true;
            report(QStringLiteral("A2DP codec order applied"));
        }
        if (!plan.changed.isEmpty()) {
            // Row by row, as the writer goes through them, so that the pane
            // names the codec whose commands go out.
            for (const DiffTypeDict& row : plan.changed) {
                if (stopping()) {
                    return outcome;
                }
                report(QStringLiteral("Writing %1 codec settings...").arg(row.name));
                // Passes a list of a single row: three changed codecs make three calls, each
                // announced before it starts, and a stop request can take effect between them.
                variant.write_changed(*model, {row});
                outcome.codecs_written = true;
            }
            report(QStringLiteral("A2DP codec changes applied (") + QString::number(plan.changed.size()) +
                   QStringLiteral(" items)"));
        }
    } catch (...) {
        // Commands already sent stay sent; the snapshot keeps the old rows.
        outcome.codec_error = std::current_exception();
        TLOG_ERROR("应用A2DP编解码器设置失败: {}", what_of(outcome.codec_error));
    }
    return outcome;
}

// Moves the worker's lines to the pane. It runs on each timer tick and once more from _apply_done,
// which fetches the lines that came after the last tick.
void ConnectSettingPresenter::_show_apply_reports()
{
    if (!apply_reports_) {
        return;
    }
    QStringList lines;
    {
        const std::lock_guard lock(apply_reports_->mutex);
        // The swap empties the shared list in one step under the lock. The pane is filled after
        // the lock is released, so the worker does not wait while the text is drawn.
        lines.swap(apply_reports_->lines);
    }
    for (const QString& line : std::as_const(lines)) {
        _append_log(line);
    }
}

// Ends an apply on the GUI thread. The order counts: the last lines are shown first, the failed
// controls are copied before the reports are let go of, and applying_ is cleared before the busy
// signal.
void ConnectSettingPresenter::_apply_done(const ApplyPlan& plan, const ApplyOutcome& outcome)
{
    // The worker has ended: all it reported is in.
    apply_reports_timer_->stop();
    _show_apply_reports();
    QList<QWidget*> failed_controls;
    if (apply_reports_) {
        const std::lock_guard lock(apply_reports_->mutex);
        failed_controls = apply_reports_->failed_controls;
    }
    apply_reports_.reset();
    if (_general_settings_fetched) {
        _take_applied_values();  // also for the settings whose write failed
    }
    if (plan.codecs) {
        // After an error the table's original data is not updated, so the next apply still finds
        // the same differences and writes them again, including rows that had already gone out.
        if (outcome.codec_error) {
            _append_log(QStringLiteral("Failed to apply A2DP codec settings") + error_kind(outcome.codec_error));
        } else {
            if (outcome.codecs_written) {
                view_->get_a2dp_table_widget()->update_original_data();
            } else {
                _append_log(QStringLiteral("A2DP codec settings unchanged"));
            }
            _append_log(QStringLiteral("Connection settings applied"));
        }
    }
    // Must precede the idle signal below: _set_running_state keeps the window closed while this is
    // true.
    applying_ = false;
    view_->unsetCursor();
    emit NormalWidgetSignalBus::instance().is_running_signal(false);  // enables the window, rules applied
    // Until the enable rules next apply.
    for (QWidget* control : std::as_const(failed_controls)) {
        control->setEnabled(false);
    }
}

// ---------------------------------------------------------------- rows and notices

void ConnectSettingPresenter::_move_selected_item_up()
{
    A2DPCodecTable* table = view_->get_a2dp_table_widget();
    const int row = table->currentRow();
    // currentRow() is -1 when no row is current, so this turns away that case as well as the first
    // row.
    if (row <= 0) {
        _append_log(QStringLiteral("Codec is already at the top; cannot move up"));
        return;
    }
    // Read before the move, because afterwards this row number belongs to the codec that changed
    // places with it.
    const QString name = table->get_row_data(row).name;
    table->move_selected_item_up();
    _append_log(QStringLiteral("Codec moved up: ") + name);
}

void ConnectSettingPresenter::_move_selected_item_down()
{
    A2DPCodecTable* table = view_->get_a2dp_table_widget();
    const int row = table->currentRow();
    // With 5 rows, row 4 is the last and cannot move. In an empty table the current row is -1 and
    // the first test already returns.
    if (row < 0 || row >= table->rowCount() - 1) {
        _append_log(QStringLiteral("Codec is already at the bottom; cannot move down"));
        return;
    }
    const QString name = table->get_row_data(row).name;
    table->move_selected_item_down();
    _append_log(QStringLiteral("Codec moved down: ") + name);
}

// Just notes the edit in the pane. The row comes with the signal, so it is checked against the
// table before its data is read.
void ConnectSettingPresenter::_codec_edit_clicked(int row)
{
    A2DPCodecTable* table = view_->get_a2dp_table_widget();
    if (row >= 0 && row < table->rowCount()) {
        _append_log(QStringLiteral("Editing codec settings: ") + table->get_row_data(row).name);
    }
}

void ConnectSettingPresenter::_codec_enabled_changed(int row, bool enabled)
{
    A2DPCodecTable* table = view_->get_a2dp_table_widget();
    if (row >= 0 && row < table->rowCount()) {
        _append_log(QStringLiteral("Codec ") + table->get_row_data(row).name +
                    (enabled ? QStringLiteral(" enabled") : QStringLiteral(" disabled")));
    }
}

// Returns without waiting for a choice; the result arrives later through device_class_result in
// _device_class_selected.
void ConnectSettingPresenter::_show_device_class_dialog()
{
    _append_log(QStringLiteral("Opening device class settings"));
    device_class_widget_->show();
}

// Puts the choice into the text field only. Since applied_ is left alone, the next apply sees the
// difference and writes it.
void ConnectSettingPresenter::_device_class_selected(const QString& value)
{
    view_->get_device_class_lineedit()->setText(value);
    _append_log(QStringLiteral("Device class selected: ") + value);
}

// Nothing here stops a fetch or an apply under way; that is left to the destructor.
void ConnectSettingPresenter::_close_view()
{
    _append_log(QStringLiteral("Closing connection settings"));
    view_->close();
}

}  // namespace tessara
