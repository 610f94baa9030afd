#pragma once
// The ENC tool window: every vendor button but Realtek's runs its model
// operation on a Tavrelle worker and shows the judged result on the button;
// the Realtek buttons only queue their frame.  The console dock shows every
// frame this window sends, every command typed in the main console and every
// line the dongle sends, in hex, through the shared console log.

#include "common/console/message.h"
#include "cores/enums.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>

namespace tavrelle {
class Tavrelle;
}

namespace tessara {

class ConsoleDock;
class ENCModel;
class ENCView;
class NormalWidgetSignalBus;
class StatusBtn;
class ZoltenQAPI;

class ENCPresenter : public QObject {
    Q_OBJECT
public:
    /// `api`: the main window's interface object, which outlives the presenter.
    explicit ENCPresenter(ZoltenQAPI* api, QObject* parent = nullptr);
    ~ENCPresenter() override;

    void show();
    ENCView* view() const { return _view.get(); }
    ENCModel* model() const { return _model.get(); }

private:
    void _send_airoha_enc_on();
    void _send_airoha_enc_off();
    void _send_airoha_main_mic_on();
    void _send_airoha_ff_mic_on();
    void _send_airoha_fb_mic_on();
    void _send_audiowise_main_mic_on();
    void _send_audiowise_assistant_mic_on();
    void _send_audiowise_all_mic_on();
    void _send_bluetrum_main_mic_on();
    void _send_bluetrum_assistant_mic_on();
    void _send_bluetrum_all_mic_on();
    void _send_jieli_main_mic_on();
    void _send_jieli_assistant_mic_on();
    void _send_jieli_enc_on();
    void _send_wuqimicro_enc_on();
    void _send_wuqimicro_enc_off();
    void _send_wuqimicro_main_mic_on();
    void _send_wuqimicro_ff_mic_on();
    void _send_wuqimicro_fb_mic_on();
    void _send_realtek_enc_on();
    void _send_realtek_enc_off();
    void _send_realtek_select_mic();
    void _send_bes_hand_shark();
    void _send_bes_switch_mic();

    void _append_message(const QString& text);
    void _send_text_to_interaction_textedit(const QString& text, DisplayModeEnum mode);
    void _receive_text_to_interaction_textedit(const QString& text, DisplayModeEnum mode);

    /// The judged buttons, in the order of their handles.
    enum Handle {
        AirohaEncOn,
        AirohaEncOff,
        AirohaMainMicOn,
        AirohaFfMicOn,
        AirohaFbMicOn,
        AudiowiseMainMicOn,
        AudiowiseAssistantMicOn,
        AudiowiseAllMicOn,
        BluetrumMainMicOn,
        BluetrumAssistantMicOn,
        BluetrumAllMicOn,
        JieliMainMicOn,
        JieliAssistantMicOn,
        JieliEncOn,
        WuqimicroEncOn,
        WuqimicroEncOff,
        WuqimicroMainMicOn,
        WuqimicroFfMicOn,
        WuqimicroFbMicOn,
        BesHandShark,
        BesSwitchMic,
        HandleCount
    };

    void _connect_signals();
    /// Runs `operation` on a worker for `button`; its result becomes the
    /// button's status, an error publishes `failure` and the error's text.
    void run_judged_(Handle handle, StatusBtn* button, std::function<bool(ENCModel&)> operation,
                     const QString& failure);
    void add_console_line_(const QString& text, MsgInOrOutTypeEnum direction);

    std::shared_ptr<ENCModel> _model;
    std::unique_ptr<ENCView> _view;
    Message& _message;
    NormalWidgetSignalBus& _bus;
    std::array<std::shared_ptr<tavrelle::Tavrelle>, HandleCount> _handles;
    std::unique_ptr<ConsoleDock> _console;
};

}  // namespace tessara
