/*
 * Ties the ENC window's buttons to the model's operations and feeds its hex console from the
 * shared log. A judged button goes through run_judged_, which runs the model operation as a
 * future, puts its bool on the button and publishes busy and idle on the bus. The Realtek buttons
 * call the model directly and report through system messages instead. Console lines arrive by
 * three signals: the model's own commands, lines sent on the bus and lines received on it. The log
 * and the bus are shared with the main window, so a line already logged there is shown here
 * without a new entry.
 */
#include "presenters/enc_presenter.h"

#include "components/status_btn.h"
#include "models/enc_model.h"
#include "presenters/console_dock.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "tavrelle/future.h"
#include "utils/singleton.h"
#include "views/enc_view.h"

#include <QComboBox>
#include <QScrollBar>
#include <QTextEdit>
#include <QThread>

#include <exception>

namespace tessara {
namespace {

// The model may be held last by a worker: it is deleted on its own thread.
std::shared_ptr<ENCModel> make_model(ZoltenQAPI* api)
{
    // The last reference can go in a task's thread, since run_judged_ gives each task a reference
    // of its own. A QObject should not be destroyed from a foreign thread, so the deleter compares
    // the model's thread with the current one.
    return std::shared_ptr<ENCModel>(new ENCModel(api), [](ENCModel* model) {
        if (model->thread() == QThread::currentThread()) {
            delete model;
        } else {
            // Only posts the deletion; it takes place once the event loop of the model's thread
            // gets to it.
            model->deleteLater();
        }
    });
}

}  // namespace

// Members are initialised in the order the class declares them, and _console stands last there
// because it takes the log and the view's text box. Destruction runs the other way, so the dock
// goes before the view whose widget it was given.
ENCPresenter::ENCPresenter(ZoltenQAPI* api, QObject* parent)
    : QObject(parent), _model(make_model(api)), _view(std::make_unique<ENCView>()), _message(singleton<Message>()),
      _bus(NormalWidgetSignalBus::instance()),
      // Every line shown in hex, whatever the log shows it in.
      _console(std::make_unique<ConsoleDock>(_message, ConsoleDock::Widgets{.view = _view->get_output_textedit()},
                                             ConsoleDock::Options{.shown_in = DisplayModeEnum::Hex}))
{
    _connect_signals();
}

// Defaulted here, where ENCView and ConsoleDock are complete types: the header only declares them,
// and a unique_ptr cannot delete an incomplete type.
ENCPresenter::~ENCPresenter() = default;

void ENCPresenter::show()
{
    _view->show();
}

// Called once from the constructor, when view and model exist. A second call would double the
// connections, and each click would then start its operation twice.
void ENCPresenter::_connect_signals()
{
    connect(&_bus, &NormalWidgetSignalBus::send_msg_signal, this, &ENCPresenter::_send_text_to_interaction_textedit);
    connect(&_bus, &NormalWidgetSignalBus::receive_msg_signal, this,
            &ENCPresenter::_receive_text_to_interaction_textedit);
    // Operations run in a task's thread. When the signal is emitted there, Qt queues it to the
    // presenter's thread, so the slot does not touch the console from a worker.
    connect(_model.get(), &ENCModel::send_command_text, this, &ENCPresenter::_append_message);
    // True disables the window, false enables it again. The bus is shared, so a busy notice from
    // another emitter disables this window as well.
    connect(&_bus, &NormalWidgetSignalBus::is_running_signal, _view.get(), &QWidget::setDisabled);

    // Adapts clicked(bool) to members that take no argument. The handler pointer is copied into
    // the inner lambda because the parameter of on_click is gone by the time of a click.
    const auto on_click = [this](QAbstractButton* button, void (ENCPresenter::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    ENCView* v = _view.get();
    on_click(v->get_airoha_enc_on_btn(), &ENCPresenter::_send_airoha_enc_on);
    on_click(v->get_airoha_enc_off_btn(), &ENCPresenter::_send_airoha_enc_off);
    on_click(v->get_airoha_main_mic_on_btn(), &ENCPresenter::_send_airoha_main_mic_on);
    on_click(v->get_airoha_ff_mic_on_btn(), &ENCPresenter::_send_airoha_ff_mic_on);
    on_click(v->get_airoha_fb_mic_on_btn(), &ENCPresenter::_send_airoha_fb_mic_on);
    on_click(v->get_audiowise_main_mic_on_btn(), &ENCPresenter::_send_audiowise_main_mic_on);
    on_click(v->get_audiowise_assistant_mic_on_btn(), &ENCPresenter::_send_audiowise_assistant_mic_on);
    on_click(v->get_audiowise_all_mic_on_btn(), &ENCPresenter::_send_audiowise_all_mic_on);
    on_click(v->get_bluetrum_main_mic_on_btn(), &ENCPresenter::_send_bluetrum_main_mic_on);
    on_click(v->get_bluetrum_assistant_mic_on_btn(), &ENCPresenter::_send_bluetrum_assistant_mic_on);
    on_click(v->get_bluetrum_all_mic_on_btn(), &ENCPresenter::_send_bluetrum_all_mic_on);
    on_click(v->get_jieli_main_mic_on_btn(), &ENCPresenter::_send_jieli_main_mic_on);
    on_click(v->get_jieli_assistant_mic_on_btn(), &ENCPresenter::_send_jieli_assistant_mic_on);
    on_click(v->get_jieli_enc_on_btn(), &ENCPresenter::_send_jieli_enc_on);
    on_click(v->get_wuqimicro_enc_on_btn(), &ENCPresenter::_send_wuqimicro_enc_on);
    on_click(v->get_wuqimicro_enc_off_btn(), &ENCPresenter::_send_wuqimicro_enc_off);
    on_click(v->get_wuqimicro_main_mic_on_btn(), &ENCPresenter::_send_wuqimicro_main_mic_on);
    on_click(v->get_wuqimicro_ff_mic_on_btn(), &ENCPresenter::_send_wuqimicro_ff_mic_on);
    on_click(v->get_wuqimicro_fb_mic_on_btn(), &ENCPresenter::_send_wuqimicro_fb_mic_on);
    on_click(v->realtek_enc_on_btn(), &ENCPresenter::_send_realtek_enc_on);
    on_click(v->realtek_enc_off_btn(), &ENCPresenter::_send_realtek_enc_off);
    on_click(v->realtek_confirm_mic_btn(), &ENCPresenter::_send_realtek_select_mic);
    on_click(v->get_bes_handshark_btn(), &ENCPresenter::_send_bes_hand_shark);
    on_click(v->get_bes_mic_confirm_btn(), &ENCPresenter::_send_bes_switch_mic);
}

// Order matters here: create the future, store its handle, attach both callbacks, start it, then
// publish busy. The operation runs off this thread, while the button and the bus are used only in
// the callbacks.
void ENCPresenter::run_judged_(Handle handle, StatusBtn* button, std::function<bool(ENCModel&)> operation,
                               const QString& failure)
{
    // The task has its own reference to the model and its own copy of the operation, so neither
    // depends on the presenter still being there when it runs.
    auto future = tavrelle::make_future(this, [model = _model, operation] { return operation(*model); });
    // A new click replaces the handle; the task it held runs on, unheard.
    _handles[handle] = future;
    // A false result is an answer and not an error: it reaches the button as a status, and no
    // message is published for it.
    future->add_done_callback([this, button](bool confirmed) {
        button->set_status(confirmed);
        emit _bus.is_running_signal(false);
    });
    // On an error this leaves the button's status alone. The failure text is used as a prefix,
    // hence its trailing colon and space.
    future->add_failure_callback([this, failure](const std::exception_ptr& error) {
        emit _bus.system_msg_signal(failure + QString::fromStdString(tavrelle::error_text(error)));
        emit _bus.is_running_signal(false);
    });
    // Started only after both callbacks are attached, so that a quick result still finds its
    // listeners.
    future->start();
    // Whichever callback runs takes this back with false. A path that left it out would keep the
    // window disabled.
    emit _bus.is_running_signal(true);
}

// The pattern of the judged handlers: a member function pointer such as &ENCModel::airoha_enc_on
// fits std::function<bool(ENCModel&)> because the model is passed as its first argument.
void ENCPresenter::_send_airoha_enc_on()
{
    run_judged_(AirohaEncOn, _view->get_airoha_enc_on_btn(), &ENCModel::airoha_enc_on,
                QStringLiteral("Airoha enc On Failed: "));
}

void ENCPresenter::_send_airoha_enc_off()
{
    run_judged_(AirohaEncOff, _view->get_airoha_enc_off_btn(), &ENCModel::airoha_enc_off,
                QStringLiteral("Airoha enc Off Failed: "));
}

void ENCPresenter::_send_airoha_main_mic_on()
{
    run_judged_(AirohaMainMicOn, _view->get_airoha_main_mic_on_btn(), &ENCModel::airoha_main_mic_on,
                QStringLiteral("Airoha Main Mic On Failed: "));
}

void ENCPresenter::_send_airoha_ff_mic_on()
{
    run_judged_(AirohaFfMicOn, _view->get_airoha_ff_mic_on_btn(), &ENCModel::airoha_ff_mic_on,
                QStringLiteral("Airoha FF Mic On Failed: "));
}

void ENCPresenter::_send_airoha_fb_mic_on()
{
    run_judged_(AirohaFbMicOn, _view->get_airoha_fb_mic_on_btn(), &ENCModel::airoha_fb_mic_on,
                QStringLiteral("Airoha FB Mic On Failed: "));
}

// The handle has to be this button's own: with a shared one, a click here would replace the task
// kept for another button.
void ENCPresenter::_send_audiowise_main_mic_on()
{
    run_judged_(AudiowiseMainMicOn, _view->get_audiowise_main_mic_on_btn(), &ENCModel::audiowise_main_mic_on,
                QStringLiteral("Audiowise Main Mic On Failed: "));
}

void ENCPresenter::_send_audiowise_assistant_mic_on()
{
    run_judged_(AudiowiseAssistantMicOn, _view->get_audiowise_assistant_mic_on_btn(),
                &ENCModel::audiowise_assistant_mic_on, QStringLiteral("Audiowise Assistant Mic On Failed: "));
}

void ENCPresenter::_send_audiowise_all_mic_on()
{
    run_judged_(AudiowiseAllMicOn, _view->get_audiowise_all_mic_on_btn(), &ENCModel::audiowise_all_mic_on,
                QStringLiteral("Audiowise All Mic On Failed: "));
}

void ENCPresenter::_send_bluetrum_main_mic_on()
{
    run_judged_(BluetrumMainMicOn, _view->get_bluetrum_main_mic_on_btn(), &ENCModel::bluetrum_main_mic_on,
                QStringLiteral("Bluetrum Main Mic On Failed: "));
}

void ENCPresenter::_send_bluetrum_assistant_mic_on()
{
    run_judged_(BluetrumAssistantMicOn, _view->get_bluetrum_assistant_mic_on_btn(),
                &ENCModel::bluetrum_assistant_mic_on, QStringLiteral("Bluetrum Assistant Mic On Failed: "));
}

void ENCPresenter::_send_bluetrum_all_mic_on()
{
    run_judged_(BluetrumAllMicOn, _view->get_bluetrum_all_mic_on_btn(), &ENCModel::bluetrum_all_mic_on,
                QStringLiteral("Bluetrum All Mic On Failed: "));
}

// A new judged button needs a Handle placed before HandleCount, which sizes the _handles array,
// and a line in _connect_signals.
void ENCPresenter::_send_jieli_main_mic_on()
{
    run_judged_(JieliMainMicOn, _view->get_jieli_main_mic_on_btn(), &ENCModel::jieli_main_mic_on,
                QStringLiteral("Jieli Main Mic On Failed: "));
}

void ENCPresenter::_send_jieli_assistant_mic_on()
{
    run_judged_(JieliAssistantMicOn, _view->get_jieli_assistant_mic_on_btn(), &ENCModel::jieli_assistant_mic_on,
                QStringLiteral("Jieli Assistant Mic On Failed: "));
}

void ENCPresenter::_send_jieli_enc_on()
{
    run_judged_(JieliEncOn, _view->get_jieli_enc_on_btn(), &ENCModel::jieli_enc_on,
                QStringLiteral("Jieli ENC On Failed: "));
}

void ENCPresenter::_send_wuqimicro_enc_on()
{
    run_judged_(WuqimicroEncOn, _view->get_wuqimicro_enc_on_btn(), &ENCModel::wuqimicro_enc_on,
                QStringLiteral("WuqiMicro ENC On Failed: "));
}

void ENCPresenter::_send_wuqimicro_enc_off()
{
    run_judged_(WuqimicroEncOff, _view->get_wuqimicro_enc_off_btn(), &ENCModel::wuqimicro_enc_off,
                QStringLiteral("WuqiMicro ENC Off Failed: "));
}

void ENCPresenter::_send_wuqimicro_main_mic_on()
{
    run_judged_(WuqimicroMainMicOn, _view->get_wuqimicro_main_mic_on_btn(), &ENCModel::wuqimicro_main_mic_on,
                QStringLiteral("WuqiMicro Main Mic On Failed: "));
}

void ENCPresenter::_send_wuqimicro_ff_mic_on()
{
    run_judged_(WuqimicroFfMicOn, _view->get_wuqimicro_ff_mic_on_btn(), &ENCModel::wuqimicro_ff_mic_on,
                QStringLiteral("WuqiMicro FF Mic On Failed: "));
}

void ENCPresenter::_send_wuqimicro_fb_mic_on()
{
    run_judged_(WuqimicroFbMicOn, _view->get_wuqimicro_fb_mic_on_btn(), &ENCModel::wuqimicro_fb_mic_on,
                QStringLiteral("WuqiMicro FB Mic On Failed: "));
}

// Called straight from the click, without future, handle or button status. An exception therefore
// has to be caught here, before it leaves the slot.
void ENCPresenter::_send_realtek_enc_on()
{
    try {
        _model->realtek_enc_on();
    } catch (const std::exception& e) {
        emit _bus.system_msg_signal(QString::fromUtf8(e.what()));
    }
    // Reached after success and after a caught error alike.
    emit _bus.is_running_signal(false);
}

void ENCPresenter::_send_realtek_enc_off()
{
    try {
        _model->realtek_enc_off();
    } catch (const std::exception& e) {
        emit _bus.system_msg_signal(QString::fromUtf8(e.what()));
    }
    emit _bus.is_running_signal(false);
}

void ENCPresenter::_send_realtek_select_mic()
{
    // Both indices are read before the call, so the message names the values that were sent. A
    // combo box with nothing selected gives -1.
    const int mic_sel = _view->realtek_mic_sel_combobox()->currentIndex();
    const int mic_type = _view->realtek_mic_type_combobox()->currentIndex();
    try {
        _model->realtek_select_mic(mic_sel, mic_type);
        // Reached only when the model call did not throw. With indices 1 and 0 the text ends in
        // "mic_sel=1, mic_type=0", as each arg() fills the lowest marker left.
        emit _bus.system_msg_signal(
            QStringLiteral("Realtek选择麦克风成功,mic_sel=%1, mic_type=%2").arg(mic_sel).arg(mic_type));
    } catch (const std::exception& e) {
        emit _bus.system_msg_signal(QStringLiteral("Realtek选择麦克风失败: ") + QString::fromUtf8(e.what()));
    }
    emit _bus.is_running_signal(false);
}

void ENCPresenter::_send_bes_hand_shark()
{
    run_judged_(BesHandShark, _view->get_bes_handshark_btn(), &ENCModel::bes_hand_shark,
                QStringLiteral("BES HandShark Failed: "));
}

void ENCPresenter::_send_bes_switch_mic()
{
    // The choice the selected entry stands for (the view gives each its own).
    const QVariant entry = _view->get_bes_mic_select_combobox()->currentData();
    // With no entry selected currentData() is an invalid QVariant, whose toInt() would give 0, a
    // number a real entry might carry; -1 keeps the two apart.
    const int choice = entry.isValid() ? entry.toInt() : -1;
    // The choice is captured by value: the combo box is read here, on the click, and the worker
    // does not touch the widget.
    run_judged_(
        BesSwitchMic, _view->get_bes_mic_confirm_btn(),
        [choice](ENCModel& model) { return model.bes_switch_mic(choice); }, QStringLiteral("BES Switch Mic Failed: "));
}

// Logs a line and refreshes the console only if the log grew. With last_number() at 41, a blank
// leaves 41 and nothing is redrawn; a real line moves it on.
void ENCPresenter::add_console_line_(const QString& text, MsgInOrOutTypeEnum direction)
{
    if (text.isEmpty()) {
        return;
    }
    const std::uint64_t before = _message.last_number();
    _message.add_message(text, std::nullopt, DisplayModeEnum::Hex, direction);
    // Blanks make no entry, and nothing is shown for them.
    if (_message.last_number() != before) {
        _console->refresh();
    }
}

// Lines the model itself reports as sent; they do not come through the bus, so no check for an
// existing entry is needed.
void ENCPresenter::_append_message(const QString& text)
{
    add_console_line_(text, MsgInOrOutTypeEnum::Send);
}

void ENCPresenter::_send_text_to_interaction_textedit(const QString& text, DisplayModeEnum /*mode*/)
{
    // A line the main window sends enters the log there, once: shown here
    // as this console shows a line of its own, without a second entry.
    if (!text.isEmpty() && _message.sent_line_logged(text)) {
        // Builds an entry for display without adding it to the log. The optional is empty when the
        // text makes no entry, and then nothing is shown.
        if (const auto entry = Message::entry_of(text, std::nullopt, DisplayModeEnum::Hex, MsgInOrOutTypeEnum::Send)) {
            _console->show(*entry);
        }
        // Returns even when nothing was shown; going on would log the line a second time.
        return;
    }
    add_console_line_(text, MsgInOrOutTypeEnum::Send);
}

void ENCPresenter::_receive_text_to_interaction_textedit(const QString& text, DisplayModeEnum /*mode*/)
{
    // One entry for the line, however many consoles show it; this one shows it in hex.
    if (text.isEmpty() || !_message.add_received_message(text, DisplayModeEnum::Hex)) {
        return;
    }
    // The refresh takes no text: the dock was given the log at construction and reads the new line
    // from there.
    _console->refresh();
}

}  // namespace tessara
