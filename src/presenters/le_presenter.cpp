/*
 * Ties the LE settings view to its model through a baseline that each apply compares the fields
 * with. A sync runs on a worker thread whose signals fill the fields; when the thread has
 * finished, the baseline is taken again from those fields, so an apply straight afterwards finds
 * nothing to send. An apply runs on the calling thread and stops at the first setting that throws.
 * The Sync and Apply buttons are disabled while a sync runs, which keeps the two from using the
 * shared model at the same time.
 */
#include "presenters/le_presenter.h"

#include "cores/errors.h"
#include "models/le_model.h"
#include "models/sync_thread.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "utils/app_settings.h"
#include "utils/logger.h"
#include "views/le_view.h"

#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <exception>

namespace tessara {
namespace {

// One read waits at most its time-out and the settling pause.
constexpr int kSyncStopWaitMs = 6000;

}  // namespace

LEPresenter::LEPresenter(ZoltenQAPI* api, QObject* parent)
    : QObject(parent), _view(std::make_unique<LEView>()), _model(std::make_shared<LEModel>(api))
{
    // Filled in before the baseline is taken, so the preset code counts as unchanged and an apply
    // does not send it unless the field has changed since.
    _view->get_broadcast_password_lineedit()->setText(le_broadcast_code());
    _update_default_value();
    _connect_signal();
}

LEPresenter::~LEPresenter()
{
    if (SyncThread* thread = _sync_thread.data()) {
        // Drops the handlers that reach into this presenter. The link from finished to the
        // thread's own deleteLater has another receiver and stays, so the thread still frees
        // itself.
        disconnect(thread, nullptr, this, nullptr);
        // The request only sets a flag and does not end the thread; the bounded wait after it
        // gives the run time to finish.
        thread->requestInterruption();
        if (!thread->wait(QDeadlineTimer(kSyncStopWaitMs))) {
            // Still inside a read: it ends with it and deletes itself then.
            TLOG_WARNING("LE settings sync still running when its window went away");
        }
    }
}

bool LEPresenter::sync_running() const
{
    // The pointer empties itself when the thread object is deleted. That happens through
    // deleteLater, so this can stay true for a moment after the run has ended.
    return !_sync_thread.isNull();
}

QString LEPresenter::_get_gui_current_mode() const
{
    if (_view->get_game_mode_radio_btn()->isChecked()) {
        return QStringLiteral("game");
    }
    if (_view->get_broadcast_mode_radio_btn()->isChecked()) {
        return QStringLiteral("broadcast");
    }
    // Normal is found by elimination, so it is also the answer when no button is checked.
    return QStringLiteral("normal");
}

void LEPresenter::_set_gui_current_mode(const QString& mode)
{
    // Case does not count: "Game" selects the game button. An unknown text leaves the selection as
    // it was.
    const QString lower = mode.toLower();
    if (lower == QLatin1String("normal")) {
        _view->get_normal_mode_radio_btn()->setChecked(true);
    } else if (lower == QLatin1String("game")) {
        _view->get_game_mode_radio_btn()->setChecked(true);
    } else if (lower == QLatin1String("broadcast")) {
        _view->get_broadcast_mode_radio_btn()->setChecked(true);
    } else {
        throw InvalidArgumentError(QStringLiteral("Invalid mode. Choose from 'normal', 'game', or 'broadcast'"));
    }
    // The results arrive through the event loop already: a repaint request
    // is enough, no nested loop.
    _view->update();
}

void LEPresenter::_update_default_value()
{
    _default.broadcast_id = _view->get_broadcast_id_lineedit()->text();
    _default.broadcast_name = _view->get_broadcast_name_lineedit()->text();
    _default.broadcast_code = _view->get_broadcast_password_lineedit()->text();
    _default.adv_sid = _view->get_broadcast_sid_lineedit()->text();
    _default.unicast_volume = _view->get_unicast_volume_spinbox()->value();
    _default.mode = _get_gui_current_mode();
}

void LEPresenter::_connect_signal()
{
    connect(_view->get_sync_btn(), &QPushButton::clicked, this, [this] { _sync_data(); });
    connect(_view->get_apply_btn(), &QPushButton::clicked, this, [this] { _apply_changes(); });
    connect(_view->get_cancel_btn(), &QPushButton::clicked, _view.get(), &QWidget::hide);
}

void LEPresenter::_sync_data()
{
    _view->get_sync_btn()->setEnabled(false);
    _view->get_apply_btn()->setEnabled(false);

    // No parent is passed, so destroying the presenter does not delete a thread that is still
    // running.
    auto* thread = new SyncThread(_model);
    _sync_thread = thread;
    // An exception must not travel out of a slot into Qt's event delivery, so an unknown mode ends
    // here as a log line.
    connect(thread, &SyncThread::current_mode, this, [this](const QString& mode) {
        try {
            _set_gui_current_mode(mode);
        } catch (const std::exception& e) {
            TLOG_WARNING("LE mode not shown: {}", e.what());
        }
    });
    connect(thread, &SyncThread::broadcast_id, _view->get_broadcast_id_lineedit(), &QLineEdit::setText);
    connect(thread, &SyncThread::broadcast_name, _view->get_broadcast_name_lineedit(), &QLineEdit::setText);
    connect(thread, &SyncThread::broadcast_password, _view->get_broadcast_password_lineedit(), &QLineEdit::setText);
    connect(thread, &SyncThread::broadcast_sid, _view->get_broadcast_sid_lineedit(), &QLineEdit::setText);
    // Connected before deleteLater, so _end_sync runs first and can still use the thread object.
    // The value signals were queued earlier still, so the fields are filled by then.
    connect(thread, &QThread::finished, this, [this, thread] { _end_sync(thread); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void LEPresenter::_end_sync(SyncThread* thread)
{
    _view->get_sync_btn()->setEnabled(true);
    _view->get_apply_btn()->setEnabled(true);
    _update_default_value();
    if (const auto failure = thread->failure()) {
        MessageWidgetSignalBus::instance().show_error_message(*failure, QStringLiteral("Error"), false, 3.0, false);
    }
}

void LEPresenter::report_error_(const QString& what, const QString& text)
{
    TLOG_WARNING("LE settings: {} refused: {}", what, text);
    MessageWidgetSignalBus::instance().show_error_message(text, QStringLiteral("Error"), false, 3.0, false);
}

void LEPresenter::_apply_changes()
{
    // Every field is read before the first send, so one apply works on a single snapshot of the
    // window.
    const QString mode = _get_gui_current_mode();
    const QString broadcast_id = _view->get_broadcast_id_lineedit()->text();
    const QString name = _view->get_broadcast_name_lineedit()->text();
    const QString code = _view->get_broadcast_password_lineedit()->text();
    const QString sid = _view->get_broadcast_sid_lineedit()->text();
    const int volume = _view->get_unicast_volume_spinbox()->value();
    const char* step = "LE mode";
    try {
        // Each baseline entry moves on only after its own send has returned. If the broadcast name
        // is refused, mode and ID are already recorded, while name, code, SID and volume keep
        // their old baseline; the next apply starts again at the name.
        if (mode != _default.mode) {
            _model->set_le_mode(mode);
            _default.mode = mode;
        }
        step = "Broadcast ID";
        if (broadcast_id != _default.broadcast_id) {
            _model->set_broadcast_id(broadcast_id);
            _default.broadcast_id = broadcast_id;
        }
        step = "broadcast name";
        if (name != _default.broadcast_name) {
            _model->set_broadcast_name(name);
            _default.broadcast_name = name;
        }
        step = "broadcast code";
        if (code != _default.broadcast_code) {
            _model->set_broadcast_code(code);
            _default.broadcast_code = code;
        }
        step = "ADV SID";
        if (sid != _default.adv_sid) {
            _model->set_adv_sid(sid);
            _default.adv_sid = sid;
        }
        step = "unicast volume";
        if (volume != _default.unicast_volume) {
            _model->set_unicast_volume(volume);
            _default.unicast_volume = volume;
        }
    } catch (const std::exception& e) {
        report_error_(QString::fromLatin1(step), QString::fromUtf8(e.what()));
    }
}

}  // namespace tessara
