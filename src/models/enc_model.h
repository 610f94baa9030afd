#pragma once
// The vendor commands of the ENC tool: one operation per button.  An
// operation sends one fixed frame (hex digit text, no ">" and no line end)
// through the main window's dongle interface and, for every vendor but
// Realtek, waits for the reply and judges it: true when the reply, read as
// hex digit pairs and decoded as UTF-8, equals the vendor's expected reply.
// A reply that is not hex pairs or not UTF-8 throws the decoder's error.

#include <QObject>
#include <QString>

namespace tessara {

class ZoltenQAPI;

/// The judgement of one reply: true when `reply` (hex digit pairs, white
/// space allowed between pairs) decodes to exactly `expected`; false for no
/// reply or another text.  Throws InvalidArgumentError when `reply` is not
/// hex pairs or its bytes are not UTF-8.  `decoded`, when given, receives the
/// decoded text.
bool enc_reply_matches(const QString& reply, const QString& expected, QString* decoded = nullptr);

class ENCModel : public QObject {
    Q_OBJECT
public:
    /// `api` is shared with the main window and outlives the model; a null
    /// `api` makes every operation throw ConnectionError.
    explicit ENCModel(ZoltenQAPI* api, QObject* parent = nullptr);

    bool airoha_enc_on();
    bool airoha_enc_off();
    bool airoha_main_mic_on();
    bool airoha_ff_mic_on();
    bool airoha_fb_mic_on();
    bool audiowise_main_mic_on();
    bool audiowise_assistant_mic_on();
    bool audiowise_all_mic_on();
    bool bluetrum_main_mic_on();
    bool bluetrum_assistant_mic_on();
    bool bluetrum_all_mic_on();
    bool jieli_main_mic_on();
    bool jieli_assistant_mic_on();
    bool jieli_enc_on();
    bool wuqimicro_enc_on();
    bool wuqimicro_enc_off();
    bool wuqimicro_main_mic_on();
    bool wuqimicro_ff_mic_on();
    bool wuqimicro_fb_mic_on();
    /// Queued without waiting.
    void realtek_enc_on();
    void realtek_enc_off();
    /// Microphone 0 to 5 as type 0 or 1; queued without waiting.
    void realtek_select_mic(int mic_sel, int mic_type);
    bool bes_hand_shark();
    /// Choice 0 to 4: microphone 1, 2, 3, dual, three microphones.
    bool bes_switch_mic(int mic_type);

    /// Emits `send_command_text`, then sends `command`; the reply lines when
    /// `read_response`.
    QString _execute_command(const QString& command, bool read_response = false);

signals:
    /// The frame about to be sent, from the thread that sends it.
    void send_command_text(const QString& text);

private:
    bool judged_(const QString& frame, const QString& expected, const QString& label);

    ZoltenQAPI* _api;
};

}  // namespace tessara
