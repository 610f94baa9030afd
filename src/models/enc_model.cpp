/*
 * Sends vendor frames for the ENC tool and compares the replies with the text each vendor should
 * return. The bool operations pair a frame with its expected reply and pass both to judged_, which
 * sends through _execute_command and decides through enc_reply_matches. The Realtek operations
 * call _execute_command directly and read no reply. Each frame is announced by send_command_text
 * before it is sent. The frames and replies come from the ENCCommand tables, so a new button needs
 * a table pair and a one-line operation here.
 */
#include "models/enc_model.h"

#include "apis/zolten_api.h"
#include "cores/enc_command.h"
#include "cores/errors.h"
#include "utils/hex2text_utils.h"
#include "utils/logger.h"

namespace tessara {

namespace EC = ENCCommand;

// An empty reply skips the decoder and counts as empty text. The comparison is exact, so a
// difference in case or an extra line end makes it false.
bool enc_reply_matches(const QString& reply, const QString& expected, QString* decoded)
{
    const QString text = reply.isEmpty() ? QString() : Hex2TextUtils::hex2text(reply);
    // Filled before the comparison, so the caller can log what came back even when it doesn't
    // match.
    if (decoded != nullptr) {
        *decoded = text;
    }
    return text == expected;
}

ENCModel::ENCModel(ZoltenQAPI* api, QObject* parent) : QObject(parent), _api(api) {}

// The single way out to the dongle for all operations. The pointer is checked before the signal,
// so a frame that can't be sent for lack of an interface is never announced. The signal is emitted
// before the call, so listeners connected directly see the frame before any reply is awaited.
QString ENCModel::_execute_command(const QString& command, bool read_response)
{
    if (_api == nullptr) {
        throw ConnectionError(QStringLiteral("No dongle interface: select a dongle in the main window first."));
    }
    emit send_command_text(command);
    return _api->execute_command(command, read_response);
}

// False covers both no reply and a different one; the debug line with the decoded text tells them
// apart. A reply that can't be decoded throws before that line is logged. The label serves the log
// only.
bool ENCModel::judged_(const QString& frame, const QString& expected, const QString& label)
{
    const QString reply = _execute_command(frame, true);
    QString decoded;
    const bool matches = enc_reply_matches(reply, expected, &decoded);
    TLOG_DEBUG("{} Result: {}", label, decoded);
    return matches;
}

// The frame and the expected reply must come from the same table pair, here and in the operations
// below; a mixed pair would report failure for a command that worked.
bool ENCModel::airoha_enc_on()
{
    return judged_(EC::AIROHA::ENC_ON_SEND, EC::AIROHA::ENC_ON_RETURN, QStringLiteral("Airoha ENC On"));
}

bool ENCModel::airoha_enc_off()
{
    return judged_(EC::AIROHA::ENC_OFF_SEND, EC::AIROHA::ENC_OFF_RETURN, QStringLiteral("Airoha ENC Off"));
}

bool ENCModel::airoha_main_mic_on()
{
    return judged_(EC::AIROHA::MAIN_MIC_SEND, EC::AIROHA::MAIN_MIC_RETURN, QStringLiteral("Airoha Main Mic On"));
}

bool ENCModel::airoha_ff_mic_on()
{
    return judged_(EC::AIROHA::FF_MIC_SEND, EC::AIROHA::FF_MIC_RETURN, QStringLiteral("Airoha FF Mic On"));
}

bool ENCModel::airoha_fb_mic_on()
{
    return judged_(EC::AIROHA::FB_MIC_SEND, EC::AIROHA::FB_MIC_RETURN, QStringLiteral("Airoha FB Mic On"));
}

bool ENCModel::audiowise_main_mic_on()
{
    return judged_(EC::AUDIOWISE::MAIN_MIC_SEND, EC::AUDIOWISE::MAIN_MIC_RETURN,
                   QStringLiteral("Audiowise Main Mic On"));
}

// The assistant microphone is the AUX_MIC pair in the command table, and all microphones is the
// DUAL_MIC pair; the Bluetrum operations map the same way.
bool ENCModel::audiowise_assistant_mic_on()
{
    return judged_(EC::AUDIOWISE::AUX_MIC_SEND, EC::AUDIOWISE::AUX_MIC_RETURN,
                   QStringLiteral("Audiowise Assistant Mic On"));
}

bool ENCModel::audiowise_all_mic_on()
{
    return judged_(EC::AUDIOWISE::DUAL_MIC_SEND, EC::AUDIOWISE::DUAL_MIC_RETURN,
                   QStringLiteral("Audiowise All Mic On"));
}

// The main microphone is called TALK_MIC in this vendor's table, as it is for WuqiMicro.
bool ENCModel::bluetrum_main_mic_on()
{
    return judged_(EC::BLUETRUM::TALK_MIC_SEND, EC::BLUETRUM::TALK_MIC_RETURN, QStringLiteral("Bluetrum Main Mic On"));
}

bool ENCModel::bluetrum_assistant_mic_on()
{
    return judged_(EC::BLUETRUM::AUX_MIC_SEND, EC::BLUETRUM::AUX_MIC_RETURN,
                   QStringLiteral("Bluetrum Assistant Mic On"));
}

bool ENCModel::bluetrum_all_mic_on()
{
    return judged_(EC::BLUETRUM::DUAL_MIC_SEND, EC::BLUETRUM::DUAL_MIC_RETURN, QStringLiteral("Bluetrum All Mic On"));
}

// The Jieli table names its frames as exclusive choices, ONLY_TALK_MIC for the main microphone and
// ONLY_ASSISTANT_MIC for the other.
bool ENCModel::jieli_main_mic_on()
{
    return judged_(EC::JIELI::ONLY_TALK_MIC_ON_SEND, EC::JIELI::ONLY_TALK_MIC_ON_RETURN,
                   QStringLiteral("Jieli Main Mic On"));
}

bool ENCModel::jieli_assistant_mic_on()
{
    return judged_(EC::JIELI::ONLY_ASSISTANT_MIC_ON_SEND, EC::JIELI::ONLY_ASSISTANT_MIC_ON_RETURN,
                   QStringLiteral("Jieli Assistant Mic On"));
}

bool ENCModel::jieli_enc_on()
{
    return judged_(EC::JIELI::ENC_ON_SEND, EC::JIELI::ENC_ON_RETURN, QStringLiteral("Jieli ENC On"));
}

bool ENCModel::wuqimicro_enc_on()
{
    return judged_(EC::WUQIMICRO::ENC_ON_SEND, EC::WUQIMICRO::ENC_ON_RETURN, QStringLiteral("WuqiMicro ENC On"));
}

bool ENCModel::wuqimicro_enc_off()
{
    return judged_(EC::WUQIMICRO::ENC_OFF_SEND, EC::WUQIMICRO::ENC_OFF_RETURN, QStringLiteral("WuqiMicro ENC Off"));
}

bool ENCModel::wuqimicro_main_mic_on()
{
    return judged_(EC::WUQIMICRO::TALK_MIC_SEND, EC::WUQIMICRO::TALK_MIC_RETURN,
                   QStringLiteral("WuqiMicro Main Mic On"));
}

bool ENCModel::wuqimicro_ff_mic_on()
{
    return judged_(EC::WUQIMICRO::FF_MIC_SEND, EC::WUQIMICRO::FF_MIC_RETURN, QStringLiteral("WuqiMicro FF Mic On"));
}

bool ENCModel::wuqimicro_fb_mic_on()
{
    return judged_(EC::WUQIMICRO::FB_MIC_SEND, EC::WUQIMICRO::FB_MIC_RETURN, QStringLiteral("WuqiMicro FB Mic On"));
}

// Returns nothing because no reply is requested: a normal return means the frame was handed over,
// not that the device switched.
void ENCModel::realtek_enc_on()
{
    _execute_command(EC::Realtek::ENC_ON_SEND);
}

void ENCModel::realtek_enc_off()
{
    _execute_command(EC::Realtek::ENC_OFF_SEND);
}

void ENCModel::realtek_select_mic(int mic_sel, int mic_type)
{
    // The table builds the frame and checks the ranges, giving no value for a bad pair. The throw
    // comes before sending, so a microphone of 6 sends nothing and emits no signal.
    const auto frame = EC::Realtek::select_mic(mic_sel, mic_type);
    if (!frame) {
        throw InvalidArgumentError(QStringLiteral("mic_sel应在[0,5],mic_type应在[0,1]"));
    }
    _execute_command(*frame);
}

bool ENCModel::bes_hand_shark()
{
    return judged_(EC::BES::HANDSHARK_SEND, EC::BES::HANDSHARK_RETURN, QStringLiteral("BES HandShark"));
}

bool ENCModel::bes_switch_mic(int mic_type)
{
    // The choice numbers the frames as the command table does: microphone 1,
    // microphone 2, dual, microphone 3, three microphones.
    const std::optional<QString> frame = EC::BES::switch_mic(mic_type);
    if (!frame) {
        throw InvalidArgumentError(QStringLiteral("mic_type应在[0,4]范围内"));
    }
    // One expected reply serves every choice, so true means the switch was acknowledged, not which
    // microphone is active. The choice is put in the log label for that reason.
    return judged_(*frame, EC::BES::SWITCH_MIC_RETURN, QStringLiteral("BES Switch Mic(%1)").arg(mic_type));
}

}  // namespace tessara
