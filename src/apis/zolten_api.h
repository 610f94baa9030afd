#pragma once
// The command interface of the Zolten family of Bluetooth audio source
// dongles (Zolten, Zirel, Zandor, Zuvrel, Zentok).  Every operation sends one
// text command through the Zolten serial pipeline, optionally waits for the
// reply lines and turns them into a result.  All objects share the one
// pipeline and so the one open port; any thread may call any operation.
//
// Results: a command that does not wait gives nothing (or the empty text); a
// text query the extracted text or the empty text; a number query the number
// or -1; a truth query true, false or nothing.  A bad argument throws
// InvalidArgumentError before anything is sent.  Port errors are logged and
// give the no-reply result.  Queries that wait hide their reply lines from the
// consoles unless their `show_cmd` says otherwise.

#include "apis/dongle_api.h"
#include "cores/constants.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace tessara {

class ZoltenQAPI : public DongleAPI {
public:
    /// Setting numbers of the codec commands (name, number).
    using CodecTable = QList<QPair<QString, int>>;
    static const CodecTable& CODEC_INFO();
    static const CodecTable& CODEC_SAMPLE_INFO();
    static const CodecTable& ZIREL_CODEC_INFO();
    static const CodecTable& ZIREL_CODEC_SAMPLE_INFO();
    static const QStringList& ZOLTEN_CODEC_ORDER_NAMES();
    static const QStringList& ZIREL_CODEC_ORDER_NAMES();
    static constexpr int CODEC_ORDER = 15;
    static constexpr int ZIREL_CODEC_ORDER = 9;
    /// What `set_default_volume` accepts.
    static constexpr int DEFAULT_VOLUME_MIN = 0;
    static constexpr int DEFAULT_VOLUME_MAX = 15;
    /// What `set_avrcp_version` accepts.
    static constexpr int AVRCP_VERSION_CODE_MIN = 0;
    static constexpr int AVRCP_VERSION_CODE_MAX = 3;

    /// Over the Zolten family's pipeline, shared by every object.
    explicit ZoltenQAPI(QString port = QStringLiteral("COM3"), qint32 baudrate = ZOLTEN_DEFAULT_BAUDRATE);
    /// Over `pipeline`, which outlives this object.
    explicit ZoltenQAPI(SerialPipeline& pipeline, QString port = QStringLiteral("COM3"),
                        qint32 baudrate = ZOLTEN_DEFAULT_BAUDRATE);

    // ------------------------------------------------------------ port
    // is_open, connect, close and the port lists: see DongleAPI.

    /// Sends `command` exactly as given (the caller supplies ">" and the line
    /// end).  With `read_response`, the non-blank reply lines, trimmed, joined
    /// by LF; otherwise the empty text at once.  `sensitive` masks the text and
    /// its reply lines in the log.  Never throws.
    QString execute_command(const QString& command, bool read_response = false, double timeout = 5.0,
                            std::optional<bool> close_after_run = std::nullopt, bool show_cmd = true,
                            bool sensitive = false);

    // ------------------------------------------------------------ dongle and system
    std::optional<QString> sys_info_get(bool close_after_run = false, bool show_cmd = false);
    std::optional<QString> sn_info_get(bool show_cmd = false);
    /// Codes 0 to 5: 115200, 230400, 460800, 921600, 1382400, 2000000 baud.
    void set_baud_rate(int rate_code, bool show_cmd = false);
    std::optional<int> get_baud_rate(bool show_cmd = false);
    QString get_status(bool show_cmd = false);
    QString get_dongle_mode(bool show_cmd = false);
    QString get_mode(bool show_cmd = false);
    void set_mode(int mode, bool show_cmd = false);
    void reset(bool show_cmd = false);
    void unlock(bool show_cmd = false);
    void lock(bool show_cmd = false);
    void set_cod(const QString& cod_value, bool show_cmd = false);
    QString get_cod(bool show_cmd = false);
    void set_code(const QString& code, bool show_cmd = false);
    QString get_code(bool show_cmd = false);

    // ------------------------------------------------------------ classic connection, search, profiles
    void connect_by_mac(const QString& mac_address, bool show_cmd = false);
    void connect_without_mac(bool show_cmd = false);
    void disconnect(bool show_cmd = false);
    QString search_devices(int timeout_seconds = 5, bool show_cmd = false);
    void stop_search(bool show_cmd = false);
    QString quick_search_devices(bool show_cmd = false);
    void stop_quick_search(bool show_cmd = false);
    void open_a2dp(bool show_cmd = true);
    void open_hfp(bool show_cmd = false);
    void open_lev(bool show_cmd = false);
    void open_lea(bool show_cmd = true);
    /// Profile 0 A2DP, 1 HFP, 2 AVRCP.
    std::optional<bool> get_profile_status(int profile, bool show_cmd = false);
    void set_profile_status(int profile_id, bool enable, bool show_cmd = false);
    std::pair<QString, QString> get_connected_info(bool show_cmd = false);
    /// Throws ReplyFormatError when the reply has no "LINK_KEY=".
    QString get_link_key(bool show_cmd = false);
    int start_rssi_upload(bool show_cmd = false);
    void stop_rssi_upload(bool show_cmd = false);
    int get_battery(bool show_cmd = false);

    // ------------------------------------------------------------ audio, calls, AVRCP
    void set_audio_stream(bool enable, bool show_cmd = false);
    std::pair<QString, QString> reset_a2dp_audio(bool show_cmd = false);
    int get_sample_rate(bool show_cmd = false);
    /// Throws InvalidValueError when the reply names no A2DP codec.
    QString get_a2dp_codec(bool show_cmd = false);
    /// Throws InvalidValueError when the reply names no HFP codec; always
    /// sends ">OPEN A2DP" afterwards.
    QString get_hfp_codec(bool show_cmd = false);
    void set_default_volume(int volume, bool show_cmd = false);
    void set_speaker_volume(int volume, bool show_cmd = false);
    void set_mic_gain(int gain, bool show_cmd = false);
    void set_wideband_enabled(bool enable, bool show_cmd = false);
    /// 1 CVSD, 2 mSBC, 3 aptX Voice.
    void set_hfp_mode(int mode, bool show_cmd = false);
    QString send_hfp_at_command(const QString& at_command, bool show_cmd = true);
    void simulate_incoming_call(bool show_cmd = false);
    void answer_call(bool show_cmd = false);
    void hang_up_call(bool show_cmd = false);
    /// The place of the version in AVRCP_VERSIONS: 0 = 1.6 ... 3 = 1.3.
    void set_avrcp_version(int version_code, bool show_cmd = false);
    QString get_avrcp_version(bool show_cmd = false);
    void send_avrcp_command(const QString& hex_data, bool show_cmd = false);

    // ------------------------------------------------------------ SPP
    void spp_connect(const QString& mac_address, bool show_cmd = false);
    /// Throws ReplyFormatError when the reply does not end in digits.
    int get_spp_channel(bool show_cmd = false);
    void set_spp_channel(int channel, bool show_cmd = false);
    void set_spp_uuid(int channel, const QString& uuid, bool show_cmd = false);
    /// Data that begins with ">SPP_SEND=" goes out unchanged; other data as ">" + data + CR LF.
    void send_spp_data(const QString& data, bool show_cmd = false);
    std::optional<QString> receive_spp_data(double timeout = 1.0, bool show_cmd = false);

    // ------------------------------------------------------------ codecs
    std::optional<bool> get_codec_enabled(const QString& codec_name, bool show_cmd = false);
    /// `codec_str` must be a key of CODEC_INFO as it stands (LookupError otherwise).
    void set_codec_enabled(const QString& codec_str, bool enabled, bool show_cmd = false);
    std::optional<bool> get_zirel_codec_enabled(const QString& codec_name, bool show_cmd = false);
    void set_zirel_codec_enabled(const QString& codec_name, bool enabled, bool show_cmd = false);
    std::optional<QString> get_codec_sample(const QString& code_name, bool show_cmd = false);
    void set_codec_sample(const QString& codec_name, const QString& sample_rate, bool show_cmd = false);
    std::optional<QString> get_zirel_codec_sample(const QString& codec_name, bool show_cmd = false);
    void set_zirel_codec_sample(const QString& codec_name, const QString& sample_rate, bool show_cmd = false);
    /// Codec numbers in order of preference; LookupError for a value that is no codec number.
    QStringList get_codec_order(bool show_cmd = false);
    void set_codec_order(const QStringList& codec_order, bool show_cmd = false);
    /// Positions of the fixed codec list; the empty list on any fault.
    QStringList get_zolten_codec_order(bool show_cmd = false);
    void set_zolten_codec_order(const QStringList& codec_order, bool show_cmd = false);
    QStringList get_zirel_codec_order(bool show_cmd = false);
    void set_zirel_codec_order(const QStringList& codec_order, bool show_cmd = false);
    /// Reply lines shown in the consoles.
    QString get_ldac_bit_rate();
    QString get_lhdc_bit_rate();

    // ------------------------------------------------------------ LE Audio and broadcast
    void le_connect(const QString& mac_address, bool show_cmd = false);
    void le_auto_connect(bool show_cmd = false);
    /// 1 one earbud, 2 both.
    void set_le_connection_type(int mode, bool show_cmd = false);
    void le_disconnect(bool show_cmd = false);
    void le_reset(bool show_cmd = false);
    void search_le_devices(int timeout_seconds = 5, bool show_cmd = false);
    void search_le_stop(bool show_cmd = false);
    QString check_connected_mode(bool show_cmd = false);
    void start_audio_stream(bool show_cmd = false);
    void stop_audio_stream(bool show_cmd = false);
    void set_unicast_volume(int volume, bool show_cmd = false);
    void open_game_mode(bool show_cmd = false);
    void close_game_mode(bool show_cmd = false);
    void open_broadcast(bool show_cmd = false);
    void close_broadcast(bool show_cmd = false);
    void set_broadcast_id(const QString& broadcast_id, bool show_cmd = false);
    /// Throws ReplyFormatError when the reply has no "0x".
    QString get_broadcast_id(bool show_cmd = false);
    void set_bis_config(int bis_count, int channels, bool show_cmd = false);
    void set_advertisement_id(const QString& adv_id, bool show_cmd = false);
    /// Throws ReplyFormatError when the reply has no "ADV_SID=".
    QString get_advertisement_id(bool show_cmd = false);
    bool check_pbp_mode(bool show_cmd = false);
    void set_broadcast_name(const QString& name, bool show_cmd = false);
    QString get_broadcast_name(bool show_cmd = false);
    /// The broadcast code: a secret, masked in the log.
    void set_broadcast_password(const QString& password, bool show_cmd = false);
    QString get_broadcast_password(bool show_cmd = false);

private:
    /// The general command path with the reply as lines.
    QStringList reply_lines_(const QString& command, const CommandOptions& options,
                             std::optional<bool> close_after_run = std::nullopt);
    /// Queues `text` + CR LF without waiting.
    void send_(const QString& text, bool show_cmd, bool sensitive = false);
    /// Sends `text` + CR LF and waits for the reply lines.
    QStringList query_(const QString& text, bool show_cmd, double timeout = 5.0, bool sensitive = false);
    QStringList read_position_order_(int setting, const QStringList& names, const QString& dongle, bool show_cmd);
    void write_position_order_(int setting, const QStringList& names, const QString& dongle,
                               const QStringList& codec_order, bool show_cmd);
};

}  // namespace tessara
