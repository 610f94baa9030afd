// The main window's profile, volume, microphone gain and audio controls: the
// A2DP/HFP radio buttons, "Streaming", "Wideband", the AT row, the simulated
// call, the volume and gain spin boxes with their debounce, the play-device
// list, the WAV file and the play button.

#include "presenters/home_presenter.h"

#include "cores/constants.h"
#include "signal_bus/audio_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "tavrelle/future.h"
#include "utils/logger.h"
#include "utils/qt_utils.h"
#include "views/home_view.h"
#include "widgets/message_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace tessara {

namespace {

/// Rate used when the sample-rate field holds no usable number.
constexpr int DEFAULT_PLAY_SAMPLE_RATE = 48000;

/// Runs one model call of a control; its error goes to the log, never out
/// of the slot.
template <typename Call>
void guarded(const char* action, Call&& call)
{
    // The call runs right here, before guarded returns, so a lambda passed in may capture locals
    // by reference. Nothing tells the caller that the call failed: code after guarded runs either
    // way. Qt does not support exceptions leaving a slot, which is why the second handler also
    // takes throws that are not a std::exception and carry no text.
    try {
        call();
    } catch (const std::exception& e) {
        TLOG_ERROR("{} failed: {}", action, e.what());
    } catch (...) {
        TLOG_ERROR("{} failed", action);
    }
}

void report_running(bool running)
{
    emit NormalWidgetSignalBus::instance().is_running_signal(running);
}

/// The first run of decimal digits in the field's text; 48000 when there is
/// none or it reads 0.
int play_sample_rate(const QString& field_text)
{
    // Static, so the pattern is compiled once and not on each press of the play button.
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const QRegularExpressionMatch match = digits.match(field_text.trimmed());
    bool ok = false;
    // Examples: "44100 Hz" gives 44100. "Error", which a failed refresh writes into this field,
    // has no digits and gives 48000. A digit run too large for int makes toInt clear ok and also
    // ends at 48000.
    const int rate = match.hasMatch() ? match.captured(0).toInt(&ok) : 0;
    return ok && rate > 0 ? rate : DEFAULT_PLAY_SAMPLE_RATE;
}

/// Raises or lowers `spin` by one with its signals blocked and hands the new
/// value to `changed`; at the end of its range nothing happens.
template <typename Changed>
void step_spin_box(QSpinBox* spin, int step, Changed&& changed)
{
    // The range is tested before the box is touched, because setValue would clamp silently and
    // changed would then send the old value again. With a maximum of 15, a plus at 15 computes 16
    // and returns without calling changed.
    const int value = spin->value() + step;
    if (value > spin->maximum() || value < spin->minimum()) {
        return;
    }
    {
        // Without the block, setValue would emit valueChanged, and the debounced handler would
        // queue the same value that changed is about to send at once. The inner scope ends the
        // block before changed runs.
        block_signals guard{spin};
        spin->setValue(value);
    }
    changed(spin->value());
}

}  // namespace

void HomePresenter::_connect_control_signals()
{
    HomeView* v = _view.get();
    // The toggled connections pass the new state on, while the clicked ones go through lambdas
    // that drop the checked argument, as these handlers take none. Qt runs directly connected
    // slots in the order they were connected, so moving a line can change behaviour where one
    // signal has two handlers, as with both radio buttons.
    connect(v->get_a2dp_radio_btn(), &QRadioButton::toggled, this, &HomePresenter::_a2dp_control_toggled);
    connect(v->get_a2dp_stream_checkbox(), &QCheckBox::toggled, this, &HomePresenter::_a2dp_control_streaming_toggled);
    connect(v->get_play_device_btn(), &QToolButton::clicked, this, [this] { _play_audio_btn_clicked(); });
    connect(v->get_play_device_combobox(), &QComboBox::currentIndexChanged, this, &HomePresenter::_play_device_changed);
    connect(v->get_refresh_play_device_btn(), &QToolButton::clicked, this,
            [this] { _refresh_play_device_btn_clicked(); });
    // Emitted on the playing thread: queued to the window.
    connect(&AudioSignalBus::instance(), &AudioSignalBus::audio_playing, v,
            [v](bool playing) { v->set_play_device_btn_playing(!playing); });
    connect(v->get_wav_file_select_btn(), &QToolButton::clicked, this, [this] { _wav_file_select_btn_clicked(); });
    connect(v->get_hfp_radio_btn(), &QRadioButton::toggled, this, &HomePresenter::_hfp_control_toggled);
    connect(v->get_at_command_btn(), &QPushButton::clicked, this, [this] { _at_command_send(); });
    connect(v->get_at_lineedit(), &QLineEdit::returnPressed, this, &HomePresenter::_at_command_send);
    connect(v->get_hfp_wideband_checkbox(), &QCheckBox::toggled, this, &HomePresenter::_wideband_checkbox_toggled);
    connect(v->get_make_call_btn(), &QPushButton::clicked, this, [this] { _make_call(); });
    connect(v->get_hang_up_call_btn(), &QPushButton::clicked, this, [this] { _hang_up_call(); });
    connect(v->get_vol_spin_box(), &QSpinBox::valueChanged, this, &HomePresenter::_handle_spin_value_changed);
    connect(v->get_vol_plus_btn(), &QPushButton::clicked, this, [this] { _handle_vol_plus(); });
    connect(v->get_vol_minus_btn(), &QPushButton::clicked, this, [this] { _handle_vol_minus(); });
    connect(v->get_gain_spin_box(), &QSpinBox::valueChanged, this, &HomePresenter::_handle_gain_spin_value_changed);
    connect(v->get_gain_plus_btn(), &QPushButton::clicked, this, [this] { _handle_gain_plus(); });
    connect(v->get_gain_minus_btn(), &QPushButton::clicked, this, [this] { _handle_gain_minus(); });
    // After the control handlers above: a selected radio button first opens
    // its profile, then shows it in "State".
    connect(v->get_a2dp_radio_btn(), &QRadioButton::toggled, this, &HomePresenter::_a2dp_radio_btn_toggled);
    connect(v->get_hfp_radio_btn(), &QRadioButton::toggled, this, &HomePresenter::_hfp_radio_btn_toggled);
}

bool HomePresenter::_require_current_blue()
{
    // Callers only have to return on false, since the user has already been told through the bus.
    // Handlers that need a device call this before they touch the model.
    if (has_current_blue()) {
        return true;
    }
    emit NormalWidgetSignalBus::instance().system_msg_signal(NoBlueConnectErrorMessage);
    return false;
}

// ---------------------------------------------------------------- profiles

void HomePresenter::_a2dp_control_toggled(bool checked)
{
    // Choosing one radio button also unchecks the other, which emits toggled(false) there. Only
    // the button that became checked acts, otherwise one choice would open both profiles.
    if (!checked) {
        return;
    }
    // Both groups are enabled before the device check, so they become usable even when no device
    // is connected and the handler stops below.
    _view->get_hfp_widget()->setEnabled(true);
    _view->get_a2dp_widget()->setEnabled(true);
    if (!_require_current_blue()) {
        return;
    }
    guarded("Open A2DP control", [this] {
        // Any mode other than "classic" takes the second branch, so a new mode string would end up
        // there without an error.
        if (blue_mode() == QLatin1String("classic")) {
            _model->open_a2dp_control();
        } else {
            _model->open_lea_control();
        }
    });
}

void HomePresenter::_a2dp_radio_btn_toggled(bool checked)
{
    if (!checked || !_require_current_blue()) {
        return;
    }
    _view->get_state_lineedit()->setText(QStringLiteral("A2DP"));
}

void HomePresenter::_hfp_control_toggled(bool checked)
{
    if (!checked) {
        return;
    }
    _view->get_hfp_widget()->setEnabled(true);
    _view->get_a2dp_widget()->setEnabled(true);
    if (!_require_current_blue()) {
        return;
    }
    // Same pattern as the A2DP handler: the mode picks the model call, and a throw from either
    // call is logged and goes no further. In the second branch a throw also skips the two
    // setEnabled calls after it.
    guarded("Open HFP control", [this] {
        if (blue_mode() == QLatin1String("classic")) {
            _model->open_hfp_control();
        } else {
            _model->open_lev_control();
            _view->get_hfp_widget()->setEnabled(true);
            _view->get_a2dp_widget()->setEnabled(true);
        }
    });
}

void HomePresenter::_hfp_radio_btn_toggled(bool checked)
{
    if (!checked || !_require_current_blue()) {
        return;
    }
    _view->get_state_lineedit()->setText(QStringLiteral("HFP"));
}

void HomePresenter::_a2dp_control_streaming_toggled(bool checked)
{
    // There is no early return for an unchecked box here, unlike with the radio buttons: switching
    // the stream off is a command of its own and must reach the model too.
    if (!_require_current_blue()) {
        return;
    }
    guarded("Set A2DP stream", [this, checked] { _model->set_a2dp_stream(checked); });
}

void HomePresenter::_wideband_checkbox_toggled(bool checked)
{
    if (!_require_current_blue()) {
        return;
    }
    QCheckBox* box = _view->get_hfp_wideband_checkbox();
    // The question comes after the box has already changed, so answering No has to put the old
    // state back by hand.
    const bool yes = _message_widget->show_ask_yes_no_message(
        QStringLiteral("Switching modes requires a reconnection. Do you want to continue?"), QStringLiteral("Warning"));
    if (!yes) {
        // Restoring the state emits toggled again. Unblocked, that would re-enter this slot and
        // ask the same question a second time.
        block_signals guard{box};
        box->setChecked(!checked);
        return;
    }
    // The task holds a plain pointer to the model, so the model must outlive the running task.
    // checked is copied, so the command sends the state the user confirmed. Widgets are touched
    // only in the two callbacks, not in the task's own function.
    auto task = tavrelle::make_future(this, [model = _model.get(), checked] { model->set_hfp_wideband(checked); });
    // Each of the two callbacks must enable the box and report not busy. An ending that missed
    // either would leave the box grey or the window busy.
    task->add_done_callback([this] {
        _view->get_hfp_wideband_checkbox()->setEnabled(true);
        report_running(false);
    });
    task->add_failure_callback([this](const std::exception_ptr& error) {
        QCheckBox* wideband = _view->get_hfp_wideband_checkbox();
        {
            // Blocked for the same reason as after a No: clearing the box must not raise the
            // reconnection question again.
            block_signals guard{wideband};
            wideband->setChecked(false);
        }
        wideband->setEnabled(true);
        TLOG_ERROR("Failed to set HFP wideband: {}", tavrelle::error_text(error));
        report_running(false);
    });
    _wideband_task = task;
    _keep_future(task);
    task->start();
    report_running(true);
    // The box stays disabled until a callback enables it, so no second switch can be started from
    // it while this one runs.
    box->setEnabled(false);
    // The link goes down now; the wideband command still runs on the task.
    disconnet_blue();
}

// ---------------------------------------------------------------- AT command and calls

void HomePresenter::_at_command_send()
{
    const QString command = _view->get_at_lineedit()->text().trimmed();
    // The empty check stands first, so pressing Return in an empty field does nothing at all and
    // does not bring up the message about a missing device.
    if (command.isEmpty() || !_require_current_blue()) {
        return;
    }
    guarded("Send AT command", [this, &command] { _model->send_at_command(command); });
}

void HomePresenter::_make_call()
{
    if (_require_current_blue()) {
        guarded("Make call", [this] { _model->make_call(); });
    }
}

void HomePresenter::_hang_up_call()
{
    if (_require_current_blue()) {
        guarded("Hang up call", [this] { _model->hang_up_call(); });
    }
}

// ---------------------------------------------------------------- volume and mic gain

void HomePresenter::_handle_spin_value_changed(int value)
{
    // Reached through valueChanged, so by typing and by the box's own arrows. Such changes can
    // come in quick bursts and take the delayed path, whereas the separate plus and minus buttons
    // send at once.
    if (_require_current_blue()) {
        _process_volume_change(value, true);
    }
}

void HomePresenter::_handle_vol_plus()
{
    if (_require_current_blue()) {
        // step_spin_box has already put the new value in the box with signals blocked, so this
        // lambda is the only path by which the step reaches the model. At the end of the range it
        // is not called.
        step_spin_box(_view->get_vol_spin_box(), +1, [this](int value) { _process_volume_change(value, false); });
    }
}

void HomePresenter::_handle_vol_minus()
{
    if (_require_current_blue()) {
        step_spin_box(_view->get_vol_spin_box(), -1, [this](int value) { _process_volume_change(value, false); });
    }
}

void HomePresenter::_handle_gain_spin_value_changed(int value)
{
    if (_require_current_blue()) {
        _process_gain_change(value, true);
    }
}

void HomePresenter::_handle_gain_plus()
{
    if (_require_current_blue()) {
        step_spin_box(_view->get_gain_spin_box(), +1, [this](int value) { _process_gain_change(value, false); });
    }
}

void HomePresenter::_handle_gain_minus()
{
    if (_require_current_blue()) {
        step_spin_box(_view->get_gain_spin_box(), -1, [this](int value) { _process_gain_change(value, false); });
    }
}

void HomePresenter::_process_volume_change(int volume, bool use_delay)
{
    // Volume and gain share the debounce code but each brings its own timer and pending value.
    // With shared ones, a gain change would cancel a volume still waiting to be sent.
    _process_spin_change(_vol_timer, _last_vol_value, volume, use_delay, &HomePresenter::_execute_vol_change,
                         &HomeModel::set_blue_vol);
}

void HomePresenter::_execute_vol_change()
{
    // Runs when the timer expires and sends the newest value, not the one that first started the
    // timer. The check matters because a button step empties the pending value, and reading an
    // empty optional is undefined behaviour.
    if (_last_vol_value) {
        guarded("Set volume", [this] { _model->set_blue_vol(*_last_vol_value); });
    }
}

void HomePresenter::_process_gain_change(int gain, bool use_delay)
{
    _process_spin_change(_gain_timer, _last_gain_value, gain, use_delay, &HomePresenter::_execute_gain_change,
                         &HomeModel::set_blue_mic_vol);
}

void HomePresenter::_execute_gain_change()
{
    // The gain counterpart of _execute_vol_change: the same check for an emptied pending value,
    // but the microphone setter of the model.
    if (_last_gain_value) {
        guarded("Set mic gain", [this] { _model->set_blue_mic_vol(*_last_gain_value); });
    }
}

void HomePresenter::_process_spin_change(QTimer*& timer, std::optional<int>& pending, int value, bool use_delay,
                                         void (HomePresenter::*expiry)(), void (HomeModel::*send)(int))
{
    // Example: 50 is typed and waits, then plus is pressed. The timer stops, 50 is dropped and 51
    // goes out at once. Without the stop and reset, 50 would arrive after 51 and the headset would
    // disagree with the box.
    if (!use_delay) {
        // The headset ends at the value the spin box shows: a typed value
        // still waiting would otherwise follow a second later.
        if (timer) {
            timer->stop();
        }
        pending.reset();
        // The parentheses around the member-pointer expression are required, because a call binds
        // tighter than the ->* operator.
        guarded("Set level", [this, send, value] { (_model.get()->*send)(value); });
        return;
    }
    // The timer is created on first use and written back through the reference into the caller's
    // member. Connecting only here matters: a connect on each change would add another slot and
    // send the value several times per expiry. The presenter is the timer's parent and deletes it.
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, expiry);
    }
    // Each change overwrites the pending value and restarts the wait. Typing 1 and then 12 within
    // the delay leaves 12 pending, and a single command with 12 is sent once the box has been
    // quiet for SPIN_DEBOUNCE_MSEC.
    pending = value;
    timer->stop();
    timer->start(SPIN_DEBOUNCE_MSEC);
}

// ---------------------------------------------------------------- play devices

void HomePresenter::_refresh_play_device_btn_clicked()
{
    report_running(true);
    auto task = tavrelle::make_future(this, [model = _model.get()] { return model->get_output_mode(); });
    task->add_done_callback([this](const QString& mode) {
        // guarded keeps a throw while listing the devices inside this line, so the report of not
        // busy that follows is still reached.
        guarded("List play devices", [this, &mode] { _play_devices_listed(mode); });
        report_running(false);
    });
    task->add_failure_callback([](const std::exception_ptr& error) {
        TLOG_ERROR("Failed to get output mode: {}", tavrelle::error_text(error));
        report_running(false);
    });
    _output_mode_task = task;
    _keep_future(task);
    task->start();
}

void HomePresenter::_play_devices_listed(const QString& output_mode)
{
    // Stored before the mode is checked, so an unsupported mode is remembered too.
    // _play_audio_btn_clicked reads it later to choose how to play, or to refuse.
    _output_mode = output_mode;
    QComboBox* combo = _view->get_play_device_combobox();
    // Clearing a filled list emits currentIndexChanged with no current item. _play_device_changed
    // then sees an empty name and returns, so the model keeps its play device at this point.
    combo->clear();
    QList<QPair<int, QString>> devices;
    if (output_mode == QLatin1String("pellion")) {
        devices = _model->get_pellion_equipment_device();
    } else if (output_mode == QLatin1String("wdm")) {
        devices = _model->get_wdm_equipment_device();
    } else {
        _message_widget->show_error_message(QStringLiteral("Current Output Mode ") + output_mode +
                                                QStringLiteral(" is not supported!"),
                                            QStringLiteral("Error"));
        return;
    }
    // The dictionary entry has to be in place before addItem. Adding to the empty list selects the
    // first item at once, and _play_device_changed then looks that name up in the dictionary.
    // Entries from earlier listings stay: if id 3 was "Speaker" and is now "Headset", its entry is
    // renamed where it stands.
    for (const auto& [id, name] : devices) {
        // An id keeps its first place; the first id of a name wins.
        auto known = std::find_if(_pellion_device_dict.begin(), _pellion_device_dict.end(),
                                  [id = id](const QPair<int, QString>& entry) { return entry.first == id; });
        if (known == _pellion_device_dict.end()) {
            _pellion_device_dict.append({id, name});
        } else {
            known->second = name;
        }
        // The first name added becomes the current item: the play device.
        combo->addItem(name);
    }
}

void HomePresenter::_play_device_changed(int /*index*/)
{
    // Works from the shown name and ignores the index, because the dictionary can hold more
    // entries than the list and in another order. Both places of a name therefore need not match.
    const QString name = _view->get_play_device_combobox()->currentText().trimmed();
    if (name.isEmpty()) {
        return;
    }
    for (const auto& [id, device_name] : _pellion_device_dict) {
        if (device_name == name) {
            // The search stops at the first entry with this name, so of two ids that share a name
            // the one stored earlier is used.
            _model->set_play_device(id);
            return;
        }
    }
}

// ---------------------------------------------------------------- WAV file and playback

void HomePresenter::_wav_file_select_btn_clicked()
{
    if (!_require_current_blue()) {
        return;
    }
    const std::optional<QString> path = _message_widget->show_file_select_message(
        QStringLiteral("File Select"), FileFilterList{{QStringLiteral(".wav"), QStringLiteral("WAV File")}},
        std::nullopt);
    // No path means nothing was chosen, and the field keeps its previous file.
    if (!path) {
        return;
    }
    QLineEdit* field = _view->get_wav_file_lineedit();
    field->setText(*path);
    // The tooltip carries the whole path, which may not fit in the field.
    field->setToolTip(*path);
}

void HomePresenter::_play_audio_btn_clicked()
{
    if (!_require_current_blue()) {
        return;
    }
    const QString path = _view->get_wav_file_lineedit()->text().trimmed();
    // The field's text is checked at the moment of the click, not when the file was selected, so a
    // file deleted or a path changed in between is caught. A directory is refused as well, since
    // isFile is false for it.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        _message_widget->show_error_message(QStringLiteral("Please select a valid WAV file."), QStringLiteral("Error"));
        return;
    }
    const int sample_rate = play_sample_rate(_view->get_sample_rate_lineedit()->text());
    // One button both starts and stops. The argument of set_play_device_btn_playing reads the
    // other way round from its name: true makes the button offer Play, false makes it offer Stop.
    // The audio_playing connection negates its value for the same reason.
    if (_view->get_is_audio_playing()) {
        _model->stop_audio();
        _view->set_play_device_btn_playing(true);
        return;
    }
    // -1 marks a mode that cannot play and covers every string other than the two below, including
    // an empty one. "pellion" is passed to the model as 0 and "wdm" as 1.
    int mode = -1;
    if (_output_mode == QLatin1String("pellion")) {
        mode = 0;
    } else if (_output_mode == QLatin1String("wdm")) {
        mode = 1;
    }
    if (mode < 0) {
        // Nothing plays, so the button keeps offering Play.
        TLOG_WARNING("Output mode \"{}\" cannot play audio; nothing is played", _output_mode);
        return;
    }
    _model->play_auido(path, sample_rate, mode);
    _view->set_play_device_btn_playing(false);
}

}  // namespace tessara
