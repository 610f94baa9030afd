// The reply families of the simulated dongles: what a Zolten-family dongle
// and a Zarvo dongle answer to the commands Tessara sends.  Settings that a
// command writes are kept and read back by the matching query.

#include "dongle_simulator.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <memory>

namespace tessara::sim {
namespace {

// The state of one simulated Zarvo dongle, shared by its command handlers. get and set each take
// the mutex, which is not recursive, so a handler that already holds it must work on values
// directly.
struct Settings {
    QMutex mutex;
    QHash<QString, QString> values;
    QString get(const QString& key, const QString& fallback)
    {
        QMutexLocker lock(&mutex);
        // The fallback stands in for a missing key only; a stored empty string comes back as it
        // is. The get in install_zolten differs, as it treats empty as missing.
        return values.value(key, fallback);
    }
    void set(const QString& key, const QString& value)
    {
        QMutexLocker lock(&mutex);
        values.insert(key, value);
    }
};

/// What tells the models apart: the model word, the serial number and the
/// codec settings (numbers of the enable states, options and order).
struct ModelFacts {
    // Appears in the >SYS_INFO_GET= answer; in lower case it is also the name that
    // dongle_model_named() accepts.
    QString word;
    QString serial;
    int enable_first;     // enable states: settings enable_first .. options_first - 1
    int options_first;    // sample rates and channel modes: options_first .. order - 1
    int order;            // the order setting
    QString order_value;  // its default: places (Zolten, Zirel) or codec numbers
};

// The numbers split the codec settings into three ranges. For Zirel 0 to 3 are enable states, 4 to
// 8 options and 9 the order; for the other models these are 0 to 6, 7 to 14 and 15. Zolten leaves
// the switch by break and takes the return at the end.
ModelFacts facts_of(DongleModel model)
{
    switch (model) {
    case DongleModel::Zirel:
        // SBC, APTX, APTX_LL, APTX_HD at places 2, 1, 4, 3: aptX first.
        return {QStringLiteral("Zirel"), QStringLiteral("ZR2024000118"), 0, 4, 9, QStringLiteral("2&1&4&3")};
    case DongleModel::Zuvrel:
        // Codec numbers, first preferred first: AAC, SBC, aptX, aptX Adaptive, aptX HD.
        return {QStringLiteral("Zuvrel"), QStringLiteral("ZV2024000119"), 0, 7, 15, QStringLiteral("2&1&3&4&5")};
    case DongleModel::ZandorC:
        return {QStringLiteral("ZandorC"), QStringLiteral("ZC2024000120"), 0, 7, 15, QStringLiteral("2&1&3&4&5&6&7")};
    case DongleModel::Zentok:
        return {QStringLiteral("Zentok"), QStringLiteral("ZK2024000121"), 0, 7, 15, QStringLiteral("1&2&3&4&5&6&7")};
    case DongleModel::Zolten: break;
    }
    // Places of SBC, AAC, APTX, ...: AAC first, aptX second, SBC third.
    return {QStringLiteral("Zolten"), QStringLiteral("ZT2024000117"), 0, 7, 15, QStringLiteral("3&1&2&4&5&6&7")};
}

/// The AVRCP versions by the code >AVRCP_VER_SET= takes.
const QStringList kAvrcpVersions{QStringLiteral("1.6"), QStringLiteral("1.5"), QStringLiteral("1.4"),
                                 QStringLiteral("1.3")};

/// The bit-rate answers by the code >LDAC_BITRATE= and >LHDC_BITRATE= take.
const QStringList kLdacRates{QStringLiteral("LDAC Quality Priority (990kbps)"), QStringLiteral("LDAC Normal (660kbps)"),
                             QStringLiteral("LDAC Connection Priority (330kbps)")};
// The position in the list is the code, so the order must stay: code 1 is LHDC Normal. The list
// needs an entry for each digit that the bit-rate pattern accepts.
const QStringList kLhdcRates{QStringLiteral("LHDC High Quality (900kbps)"), QStringLiteral("LHDC Normal (500kbps)"),
                             QStringLiteral("LHDC Low Latency (400kbps)")};

/// The devices a search finds: address, RSSI, name, class.
struct FoundDevice {
    const char* address;
    int rssi;
    const char* name;
    const char* cod;
};
// Used for the search results and to name a device on connect. The first entry is also written out
// in the >GET_CONN_INFO default and the >SCAN_RSSI answer, so a change here has to be made there
// too.
constexpr FoundDevice kFound[] = {{"A1B2C3D4E5F6", -45, "Bench Headset", "240404"},
                                  {"112233445566", -70, "Desk Speaker", "240414"}};

// Ignores case, so a connect may spell the hex digits either way. An address outside the table
// still gets a name, which lets a client connect to any address.
QString name_of_address(const QString& address)
{
    for (const FoundDevice& d : kFound) {
        if (address.compare(QLatin1String(d.address), Qt::CaseInsensitive) == 0) {
            return QString::fromLatin1(d.name);
        }
    }
    return QStringLiteral("Unknown Device");
}

// Registers the answers of the Zolten family on sim. The handlers run after this function has
// returned, so they capture the helper lambdas and the model facts by value. The simulator itself
// is held by plain pointer and must outlive them. Values that commands write live in the
// simulator's settings map.
void install_zolten(DongleSimulator& sim, DongleModel model)
{
    const ModelFacts facts = facts_of(model);
    DongleSimulator* s = &sim;
    const auto reply = [s](const QStringList& texts, int first_delay_ms = 0, int gap_ms = 0) {
        return s->lines(texts, first_delay_ms, gap_ms);
    };
    // An unknown key reads as an empty string, so empty means "not set" here. A command that
    // stores an empty value therefore brings the default back: after ">SET_BROADCAST_NAME=" with
    // nothing behind it, the query answers "Tessara Broadcast" again.
    const auto get = [s](const QString& key, const QString& fallback) {
        const QString value = s->setting(key);
        return value.isEmpty() ? fallback : value;
    };
    /// A command that sets one value: kept under `key`, answered "OK" or
    /// not at all (the commands nobody waits on after).
    const auto keep = [s, reply](const QString& prefix, const QString& key, bool answer = true) {
        // The prefix is escaped because the rule is a regular expression. The value is whatever
        // follows the prefix: ">SET_ADV_SID=5" has a prefix of 13 characters and stores "5".
        s->on_pattern(QRegularExpression::escape(prefix) + QStringLiteral("(.*)"),
                      [s, reply, prefix, key, answer](const QString& c) {
                          s->set_setting(key, c.mid(prefix.size()));
                          return answer ? reply({QStringLiteral("OK")}) : SimReply{};
                      });
    };

    // The dongle itself.
    sim.on(QStringLiteral(">SYS_INFO_GET=?"),
           {QStringLiteral(">SYS_INFO_GET=Quorlix ") + facts.word + QStringLiteral(" FirmwareV3.1.2-7")});
    sim.on(QStringLiteral(">SN_INFO_GET=?"), {QStringLiteral(">SN_INFO_GET=") + facts.serial});
    sim.on(QStringLiteral(">BAUD_RATE_GET=?"), {QStringLiteral(">BAUD_RATE_GET=921600")});
    sim.on(QStringLiteral(">STATUS"), {QStringLiteral("PAIREDA2DP")});
    sim.on(QStringLiteral(">GET_DONGLE_MODE"), {QStringLiteral("BREDR")});
    // The audio output path: >MODE_SET= (connection settings) and >SET_MODE=
    // take 1 (USB), 2 (I2S) or 4 (analog).
    for (const QString& set : {QStringLiteral(">MODE_SET="), QStringLiteral(">SET_MODE=")}) {
        // Both commands write the same key. The pattern lets only 1, 2 and 4 through, so the last
        // branch below can only mean 4. After ">SET_MODE=2" the query answers ">MODE_GET= I2S".
        sim.on_pattern(QRegularExpression::escape(set) + QStringLiteral("([124])"), [s](const QString& c) {
            const QChar code = c.back();
            s->set_setting(QStringLiteral("audio_mode"), code == QLatin1Char('1')   ? QStringLiteral("USB")
                                                         : code == QLatin1Char('2') ? QStringLiteral("I2S")
                                                                                    : QStringLiteral("ANALOG"));
            return SimReply{};
        });
    }
    sim.on_pattern(QStringLiteral(">MODE_GET=\\?"), [reply, get](const QString&) {
        return reply({QStringLiteral(">MODE_GET= ") + get(QStringLiteral("audio_mode"), QStringLiteral("USB"))});
    });
    sim.on_pattern(QStringLiteral(">COD_SET=([0-9A-Fa-f]{6})"), [s, reply](const QString& c) {
        // ">COD_SET=" is 9 characters long, so the six hex digits start at index 9. They are kept
        // in the case they were sent in.
        s->set_setting(QStringLiteral("cod"), c.mid(9));
        return reply({QStringLiteral("OK")});
    });
    sim.on_pattern(QStringLiteral(">COD_GET=\\?"), [reply, get](const QString&) {
        return reply({QStringLiteral(">COD_GET=") + get(QStringLiteral("cod"), QStringLiteral("240404"))});
    });

    // Classic connection facts and profiles.
    sim.on_pattern(QStringLiteral(">PROFILE_SET=([0-2])&([01])"), [s](const QString& c) {
        // Index 13 is the profile digit right after ">PROFILE_SET=". With ">PROFILE_SET=1&0" the
        // key "profile1" becomes DISABLE, and ">PROFILE_GET=1" then answers
        // ">PROFILE_GET=1&DISABLE".
        s->set_setting(QStringLiteral("profile") + c.at(13),
                       c.back() == QLatin1Char('1') ? QStringLiteral("ENABLE") : QStringLiteral("DISABLE"));
        return SimReply{};
    });
    sim.on_pattern(QStringLiteral(">PROFILE_GET=([0-2])"), [reply, get](const QString& c) {
        return reply({QStringLiteral(">PROFILE_GET=") + c.right(1) + QLatin1Char('&') +
                      get(QStringLiteral("profile") + c.right(1), QStringLiteral("ENABLE"))});
    });
    // The link: a device is connected when the simulator starts; a connect
    // makes another one the connected device, a disconnect leaves none.
    for (const QString& connect : {QStringLiteral(">CONN="), QStringLiteral(">LE_CONN=")}) {
        sim.on_pattern(
            QRegularExpression::escape(connect) + QStringLiteral("([0-9A-Fa-f]{12})"), [s, connect](const QString& c) {
                const QString address = c.mid(connect.size()).toUpper();
                // Address and name are kept as one value, "A1B2C3D4E5F6|Bench Headset", so a
                // reader can never see the address of one device with the name of another.
                s->set_setting(QStringLiteral("connected"), address + QLatin1Char('|') + name_of_address(address));
                return SimReply{};
            });
    }
    sim.on_pattern(QStringLiteral(">DISC"), [s](const QString&) {
        // "none" has to be a real word. An empty value would make get fall back to the default,
        // and the bench headset would seem connected again.
        s->set_setting(QStringLiteral("connected"), QStringLiteral("none"));
        return SimReply{};
    });
    sim.on_pattern(QStringLiteral(">GET_CONN_INFO"), [reply, get](const QString&) {
        const QString connected = get(QStringLiteral("connected"), QStringLiteral("A1B2C3D4E5F6|Bench Headset"));
        if (connected == QLatin1String("none")) {
            return reply({QStringLiteral("NO CONNECTION")});
        }
        return reply({QStringLiteral("DEVICE=") + connected.section(QLatin1Char('|'), 0, 0) + QStringLiteral(" NAME=") +
                      connected.section(QLatin1Char('|'), 1)});
    });
    sim.on(QStringLiteral(">GET_CUR_LINK_KEY"), {QStringLiteral("LINK_KEY=00112233445566778899AABBCCDDEEFF")});
    sim.on(QStringLiteral(">BATT"), {QStringLiteral("POWER=80")});
    sim.on(QStringLiteral(">A2DP_AUDIO_RESET"),
           {QStringLiteral("A2DP SUSPEND"), QStringLiteral("A2DP RESUME"), QStringLiteral("SAMPLE_RATE=48000")}, 0, 20);
    sim.on(QStringLiteral(">GET A2DP"), {QStringLiteral("AAC A2DP")});
    sim.on(QStringLiteral(">OPEN HFP"), {QStringLiteral("PAIREDHFP"), QStringLiteral("CVSD 8K")}, 0, 20);
    sim.on(QStringLiteral(">OPEN A2DP"), {QStringLiteral("PAIREDA2DP")});
    sim.on_pattern(QStringLiteral(">AVRCP_VER_SET=([0-3])"), [s](const QString& c) {
        // The pattern allows 0 to 3, which matches the four entries of the list; at() must not get
        // a larger index. Code 2 stores "1.4".
        s->set_setting(QStringLiteral("avrcp_version"), kAvrcpVersions.at(c.back().digitValue()));
        return SimReply{};
    });
    sim.on_pattern(QStringLiteral(">AVRCP_VER_GET=\\?"), [reply, get](const QString&) {
        return reply({QStringLiteral(">AVRCP_VER_GET=") + get(QStringLiteral("avrcp_version"), QStringLiteral("1.6"))});
    });
    sim.on_pattern(QStringLiteral(">mSBC_ENABLED=[0-3]"),
                   [reply](const QString&) { return reply({QStringLiteral("OK")}); });
    // These three commands get no answer and have no query rule in this function. The value can
    // still be looked up with setting().
    keep(QStringLiteral(">A2DP_DEFAULT_VOL="), QStringLiteral("default_volume"), false);
    keep(QStringLiteral(">SET_VOL="), QStringLiteral("speaker_volume"), false);
    keep(QStringLiteral(">MIC_GAIN="), QStringLiteral("mic_gain"), false);
    // The counter n makes the value run from -60 to -67 and start over: n = 9 gives "RSSI:-61".
    sim.add_stream(
        QStringLiteral(">START RSSI UPLOAD"), QStringLiteral(">STOP RSSI UPLOAD"),
        [](int n) { return QStringLiteral("RSSI:-%1").arg(60 + n % 8); }, 200);

    // Search: found devices arrive a moment later.
    sim.on_pattern(QStringLiteral(">SEARCH=\\d+"), [reply](const QString&) {
        QStringList found;
        for (const FoundDevice& d : kFound) {
            // Name and class go in with a single arg() call, so a percent sign with a digit in a
            // name would not be taken for a placeholder. The first line reads "DEVICE=A1B2C3D4E5F6
            // RSSI=-45 NAME=Bench Headset CLASS=240404".
            found << QStringLiteral("DEVICE=%1 RSSI=%2 NAME=%3 CLASS=%4")
                         .arg(QLatin1String(d.address))
                         .arg(d.rssi)
                         .arg(QLatin1String(d.name), QLatin1String(d.cod));
        }
        return reply(found, 300, 200);
    });
    sim.on(QStringLiteral(">SCAN_RSSI"), {QStringLiteral("SCAN_DEVICE=A1B2C3D4E5F6 RSSI=-45 CLASS=240404")}, 200);

    // SPP.
    sim.on_pattern(QStringLiteral(">SPP_CH_SET=(-?\\d+)"), [s, reply](const QString& c) {
        // ">SPP_CH_SET=" has 12 characters. The pattern allows a minus sign, and the number is
        // kept as text, so -1 is read back as -1.
        s->set_setting(QStringLiteral("spp_channel"), c.mid(12));
        return reply({QStringLiteral("OK")});
    });
    sim.on_pattern(QStringLiteral(">SPP_CH_GET=\\?"), [reply, get](const QString&) {
        return reply({QStringLiteral(">SPP_CH_GET=") + get(QStringLiteral("spp_channel"), QStringLiteral("3"))});
    });
    sim.on(QStringLiteral(">"), {QStringLiteral(">SPP_RECV=hello from spp")});

    // Codecs: enable states, options and the order, kept per setting number.
    // The numbers are the model's: a setting it does not have answers ERROR.
    sim.on_pattern(QStringLiteral(">SET_CODEC_INFO=(\\d+)&(.*)"), [s, reply, facts](const QString& c) {
        const QString body = c.mid(16);
        // Only the first & separates the number from the value, since an order value contains more
        // of them. ">SET_CODEC_INFO=15&2&1&3" gives setting 15 and the value "2&1&3"; on Zirel,
        // whose last setting is 9, it answers ERROR and stores nothing.
        const auto amp = body.indexOf(QLatin1Char('&'));
        const int setting = body.left(amp).toInt();
        if (setting < facts.enable_first || setting > facts.order) {
            return reply({QStringLiteral("ERROR")});
        }
        s->set_setting(QStringLiteral("codec") + QString::number(setting), body.mid(amp + 1));
        return reply({QStringLiteral("OK")});
    });
    sim.on_pattern(QStringLiteral(">GET_CODEC_INFO=(\\d+)"), [reply, get, facts](const QString& c) {
        const int setting = c.mid(16).toInt();
        const QString key = QStringLiteral("codec") + QString::number(setting);
        if (setting < facts.enable_first || setting > facts.order) {
            return reply({QStringLiteral("ERROR")});
        }
        // The order is answered under a name of its own, >GET_CODEC_ORDER=, although it is asked
        // for with >GET_CODEC_INFO= like the rest. This test must come before the fallback below,
        // which knows enable states and options only.
        if (setting == facts.order) {
            return reply({QStringLiteral(">GET_CODEC_ORDER=") + get(key, facts.order_value)});
        }
        // Every codec enabled, every option offered (one hex digit, four flags).
        const QString fallback = setting < facts.options_first ? QStringLiteral("1") : QStringLiteral("F");
        // For Zirel, setting 3 defaults to "1" and setting 4 to "F". The answer does not repeat
        // the setting number, so a client has to remember which one it asked for.
        return reply({QStringLiteral(">GET_CODEC_INFO=") + get(key, fallback)});
    });
    // Adds a pair of rules that share one command name. ">LDAC_BITRATE=1" stores the code and
    // stays silent; ">LDAC_BITRATE=?" then answers "LDAC Normal (660kbps)".
    const auto bit_rate = [s, reply, get](const QString& codec, const QStringList& answers) {
        const QString key = codec.toLower() + QStringLiteral("_bitrate");
        s->on_pattern(QLatin1Char('>') + codec + QStringLiteral("_BITRATE=([0-2])"), [s, key](const QString& c) {
            s->set_setting(key, c.right(1));
            return SimReply{};
        });
        s->on_pattern(QLatin1Char('>') + codec + QStringLiteral("_BITRATE=\\?"),
                      [reply, get, key, answers](const QString&) {
                          // The stored code is a list index. The set pattern limits it to 0, 1 or
                          // 2 and the fallback is 0, so answers must hold three entries.
                          return reply({answers.at(get(key, QStringLiteral("0")).toInt())});
                      });
    };
    bit_rate(QStringLiteral("LDAC"), kLdacRates);
    bit_rate(QStringLiteral("LHDC"), kLhdcRates);

    // LE Audio and broadcast.  The LE mode: game mode and the broadcast
    // source are switched on and off by commands of their own.
    const auto le_mode = [s](const QString& command, const QString& mode, const QString& only_from = {}) {
        // With only_from set, the command works in that mode alone. Closing game mode while a
        // broadcast runs leaves "broadcast" in place. Before the first switch the mode is empty,
        // so a close changes nothing and >CHECK_MODE reports unicast by its fallback.
        s->on_pattern(QRegularExpression::escape(command), [s, mode, only_from](const QString&) {
            if (only_from.isEmpty() || s->setting(QStringLiteral("le_mode")) == only_from) {
                s->set_setting(QStringLiteral("le_mode"), mode);
            }
            return SimReply{};
        });
    };
    le_mode(QStringLiteral(">OPEN_GAME_MODE"), QStringLiteral("game"));
    le_mode(QStringLiteral(">CLOSE_GAME_MODE"), QStringLiteral("normal"), QStringLiteral("game"));
    le_mode(QStringLiteral(">OPEN_AURACAST"), QStringLiteral("broadcast"));
    le_mode(QStringLiteral(">OPEN_BROADCAST"), QStringLiteral("broadcast"));
    le_mode(QStringLiteral(">CLOSE_AURACAST"), QStringLiteral("normal"), QStringLiteral("broadcast"));
    le_mode(QStringLiteral(">CLOSE_BROADCAST"), QStringLiteral("normal"), QStringLiteral("broadcast"));
    sim.on_pattern(QStringLiteral(">CHECK_MODE"), [reply, get](const QString&) {
        const QString mode = get(QStringLiteral("le_mode"), QStringLiteral("normal"));
        return reply({mode == QLatin1String("game")        ? QStringLiteral("LE AUDIO GAMING")
                      : mode == QLatin1String("broadcast") ? QStringLiteral("LE AUDIO AURACAST")
                                                           : QStringLiteral("LE AUDIO UNICAST")});
    });
    sim.on(QStringLiteral(">CHECK_PBP"), {QStringLiteral("PBP MODE ON")});
    // The value is sent without "0x", because the query puts that in front itself:
    // ">SET_BROADCAST_ID=00A1B3" is read back as "BROADCAST_ID: 0x00A1B3".
    keep(QStringLiteral(">SET_BROADCAST_ID="), QStringLiteral("broadcast_id"));
    sim.on_pattern(QStringLiteral(">GET_BROADCAST_ID=\\?"), [reply, get](const QString&) {
        // "BROADCAST_ID: 0x..." serves both readers: the one that cuts at
        // ":" and the one that takes what follows "0x".
        return reply(
            {QStringLiteral("BROADCAST_ID: 0x") + get(QStringLiteral("broadcast_id"), QStringLiteral("00A1B2"))});
    });
    keep(QStringLiteral(">SET_ADV_SID="), QStringLiteral("adv_sid"));
    sim.on_pattern(QStringLiteral(">GET_ADV_SID=\\?"), [reply, get](const QString&) {
        return reply({QStringLiteral("ADV_SID=") + get(QStringLiteral("adv_sid"), QStringLiteral("1"))});
    });
    keep(QStringLiteral(">SET_BROADCAST_NAME="), QStringLiteral("broadcast_name"));
    sim.on_pattern(QStringLiteral(">GET_BROADCAST_NAME=\\?"), [reply, get](const QString&) {
        // This answer is the bare name, without the command or a label before it.
        return reply({get(QStringLiteral("broadcast_name"), QStringLiteral("Tessara Broadcast"))});
    });
    // The broadcast code has two command names; both reach the one code.
    keep(QStringLiteral(">SET_BIS_CODE="), QStringLiteral("broadcast_code"));
    keep(QStringLiteral(">SET_BROADCAST_CODE="), QStringLiteral("broadcast_code"));
    for (const QString& name : {QStringLiteral("GET_BIS_CODE"), QStringLiteral("GET_BROADCAST_CODE")}) {
        // The answer repeats the name that was asked. After ">SET_BIS_CODE=1234",
        // ">GET_BROADCAST_CODE=?" answers ">GET_BROADCAST_CODE=1234".
        sim.on_pattern(QLatin1Char('>') + name + QStringLiteral("=\\?"), [reply, get, name](const QString&) {
            return reply({QLatin1Char('>') + name + QLatin1Char('=') +
                          get(QStringLiteral("broadcast_code"), QStringLiteral("0000"))});
        });
    }
    keep(QStringLiteral(">SET_BIS="), QStringLiteral("bis"), false);
    keep(QStringLiteral(">SET_UNICAST_VOL="), QStringLiteral("unicast_volume"), false);
}

/// The scan stream's device count and pace: TESSARA_SIM_ZARVO_DEVICES
/// (default 16) and TESSARA_SIM_ZARVO_INTERVAL_MS (default 200; the real
/// line carries about 23 040 bytes a second, some 170 reports).
int zarvo_scan_devices()
{
    // Qt returns 0 when the variable is missing or is not a number, so these cases take the
    // default along with zero and negative values. The result is thus at least 1, which
    // zarvo_scan_report() needs for its division.
    const int devices = qEnvironmentVariableIntValue("TESSARA_SIM_ZARVO_DEVICES");
    return devices > 0 ? devices : 16;
}

int zarvo_scan_interval_ms()
{
    bool set = false;
    const int interval = qEnvironmentVariableIntValue("TESSARA_SIM_ZARVO_INTERVAL_MS", &set);
    return set && interval > 0 ? interval : 200;
}

/// A scan report in the dongle's shape.  The devices in turn, with a slowly
/// wandering RSSI; some reports lack the name, the RSSI or the id peer;
/// device 0 is seen with two id peers; device 9's name holds "ok".
QString zarvo_scan_report(int n, int devices)
{
    // n counts reports: the remainder picks the device, the quotient is the round. With 16
    // devices, n = 35 is device 3 in round 2, and its RSSI is -45 - 9 - 2 = -56. The value stays
    // between -45 and -90. devices must not be 0.
    const int device = n % devices;
    const int rssi = -45 - (device * 3) % 40 - (n / devices) % 7;
    QString peer = QStringLiteral("0x0");
    if (device == 0) {
        // The id peer of device 0 changes with each round. With 16 devices, n = 0 gives 0x0, n =
        // 16 gives 0x1 and n = 32 gives 0x0 again, all under the same address.
        peer = (n / devices) % 2 == 0 ? QStringLiteral("0x0") : QStringLiteral("0x1");
    }
    // The address ends in the device number in hex, while the name further down has it in decimal:
    // device 10 is 24b2315e000a and Sim-0010.
    QString line = QStringLiteral("Advertising Report: Device Address: 24b2315e%1, Addr Type: 0x0")
                       .arg(device, 4, 16, QLatin1Char('0'));
    // 24b2315e and four hex digits: up to 65 536 devices.
    if (device != 6) {
        line += QStringLiteral(", Addr ID Peer: ") + peer;
    }
    if (device != 4) {
        line += QStringLiteral(", Device Rssi: ") + QString::number(rssi);
    }
    if (device == 9) {
        // A client that looks for "ok" anywhere in a line would take this report for the answer to
        // a command.
        line += QStringLiteral(", Device Name: Bookshelf");
    } else if (device % 5 != 3) {
        // The nameless devices are those with remainder 3: 3, 8 and 13 among the default 16.
        line += QStringLiteral(", Device Name: Sim-%1").arg(device, 4, 10, QLatin1Char('0'));
    }
    return line;
}

// Registers the Zarvo answers on sim. The state is separate from the simulator's settings map;
// each handler that needs it holds a shared pointer, so it lives as long as those handlers. reply
// refers to sim itself, which must outlive them.
void install_zarvo(DongleSimulator& sim)
{
    auto state = std::make_shared<Settings>();
    const auto reply = [&sim](const QStringList& texts, int first_delay_ms = 0) {
        return sim.lines(texts, first_delay_ms);
    };
    sim.on(QStringLiteral(">Fireware_Version_Get"), {QStringLiteral("Fireware_Version= V2.0.1")});
    sim.on(QStringLiteral(">SD:Get_Rssi"), {QStringLiteral("Rssi= -60")});
    // A reset forgets the advertising parameters and the GATT server.
    sim.on_pattern(QStringLiteral(">SD:Reset"), [state, reply](const QString&) {
        // The map is cleared under a direct lock. That also drops the connection flag and the
        // handle counter, so a PHY update fails until the next connect and handles start from 12
        // again.
        QMutexLocker lock(&state->mutex);
        state->values.clear();
        return reply({QStringLiteral("SD:Reset OK")});
    });
    sim.on_pattern(QStringLiteral(">SD:Connect=(.*)"), [state, reply](const QString& c) {
        state->set(QStringLiteral("connected"), QStringLiteral("1"));
        // ">SD:Connect=" has 12 characters, and the rest is sent back as the address. The flag is
        // set at once, while the answer is given a delay of 100 ms.
        return reply({QStringLiteral("SD:Connected ") + c.mid(12)}, 100);
    });
    sim.on_pattern(QStringLiteral(">SD:Connect_Cancel"), [state, reply](const QString&) {
        // The key stays with an empty value. The PHY rule tests for empty, so this equals never
        // having connected.
        state->set(QStringLiteral("connected"), QString());
        return reply({QStringLiteral("SD:Disconnected")});
    });
    sim.on_pattern(QStringLiteral(">SD:Update_MTU=(\\d+)"),
                   [reply](const QString& c) { return reply({QStringLiteral("MTU=") + c.mid(15)}); });
    sim.on_pattern(QStringLiteral(">SD:Set_Tx_Power=(-?\\d+)"),
                   [reply](const QString& c) { return reply({QStringLiteral("TX_POWER=") + c.mid(17)}); });
    sim.on_pattern(QStringLiteral(">SD:Update_PHY=0x0(\\d+)_0x0(\\d+)"), [state, reply](const QString& c) {
        // The connection is checked before the values, so without one even a bad PHY value gets
        // code 0x3002. With one, "0x01_0x02" yields 1 and 2 and is accepted, while "0x04_0x01" is
        // refused with 0x0007.
        if (state->get(QStringLiteral("connected"), QString()).isEmpty()) {
            return reply({QStringLiteral("Set PHY Failed, Code: 0x3002")});
        }
        static const QRegularExpression values(QStringLiteral("0x0(\\d+)_0x0(\\d+)"));
        const auto m = values.match(c);
        if (m.captured(1).toInt() > 3 || m.captured(2).toInt() > 3) {
            return reply({QStringLiteral("Set PHY Failed, Code: 0x0007")});
        }
        return reply({QStringLiteral("Update PHY OK")});
    });
    sim.on_pattern(QStringLiteral(">SD:Advertising_Init=.*"), [state, reply](const QString&) {
        // Advertising can be set up once; a second try fails until >SD:Reset clears the flag.
        if (!state->get(QStringLiteral("advertising"), QString()).isEmpty()) {
            return reply({QStringLiteral("Advertising Init Failed, Error Code: 0x0008")});
        }
        state->set(QStringLiteral("advertising"), QStringLiteral("1"));
        return reply({QStringLiteral("Advertising Init OK")});
    });
    sim.on(QStringLiteral(">SD:Service_Discovery"),
           {QStringLiteral("Service UUID: 0x1800, Service UUID Type: 0x01, Service Start Handle: 0x0001, Service End "
                           "Handle: 0x0007"),
            QStringLiteral("Service UUID: 0x180F, Service UUID Type: 0x01, Service Start Handle: 0x0008, Service End "
                           "Handle: 0x000B")});
    sim.on_pattern(QStringLiteral(">SD:Char_Discovery=.*"), [reply](const QString&) {
        return reply({QStringLiteral("Char Handle: 0x0003, Char UUID: 0x2A00, Char Props: 0x1A"),
                      QStringLiteral("Char Handle: 0x0005, Char UUID: 0x2A01, Char Props: 0x02")});
    });
    sim.on_pattern(QStringLiteral(">SD:Gattc_Read=.*"),
                   [reply](const QString&) { return reply({QStringLiteral("Read Data = hello")}); });
    // The GATT server hands out handles in turn: a service, then its
    // characteristics.
    sim.on_pattern(QStringLiteral(">SD:Gatts_Service_Add=.*"), [state, reply](const QString&) {
        // One lock covers both reading and advancing the counter, so two commands cannot get the
        // same handle. state->get() or state->set() would block forever here, as they take the
        // same mutex.
        QMutexLocker lock(&state->mutex);
        const int handle = state->values.value(QStringLiteral("next_handle"), QStringLiteral("12")).toInt();
        // Handles go up by 2 from 12, the number after the last handle that >SD:Service_Discovery
        // reports. The first service gets 0x000C, and a characteristic added next gets 0x000E.
        state->values.insert(QStringLiteral("next_handle"), QString::number(handle + 2));
        return reply({QStringLiteral("Service Handle: 0x") +
                      QStringLiteral("%1").arg(handle, 4, 16, QLatin1Char('0')).toUpper()});
    });
    sim.on_pattern(QStringLiteral(">SD:Gatts_Char_Add=.*"), [state, reply](const QString&) {
        QMutexLocker lock(&state->mutex);
        // The same counter as for services, with the same start value; the two defaults have to
        // agree.
        const int handle = state->values.value(QStringLiteral("next_handle"), QStringLiteral("12")).toInt();
        state->values.insert(QStringLiteral("next_handle"), QString::number(handle + 2));
        return reply({QStringLiteral("Charecteristic Handle: 0x") +
                      QStringLiteral("%1").arg(handle, 4, 16, QLatin1Char('0')).toUpper()});
    });
    sim.on_pattern(QStringLiteral(">SD:Gatts_Value_Get=(.*)"), [state, reply](const QString& c) {
        // ">SD:Gatts_Value_Get=" has 20 characters. The "value:" prefix keeps handles apart from
        // keys such as "connected" in the same map. The handle is compared as text, so 0x000c and
        // 0x000C are different keys.
        return reply(
            {QStringLiteral("Value: ") + state->get(QStringLiteral("value:") + c.mid(20), QStringLiteral("hi"))});
    });
    sim.on_pattern(QStringLiteral(">SD:Gatts_Value_Set=([^_]*)_1_(\\d+)_(.*)"), [state, reply](const QString& c) {
        static const QRegularExpression parts(QStringLiteral("=([^_]*)_1_(\\d+)_(.*)"));
        const auto m = parts.match(c);
        // ">SD:Gatts_Value_Set=0x000C_1_5_hello" stores "hello" for 0x000C. The last group takes
        // the rest of the line, so a value may contain underscores. The number before it is not
        // compared with the length of the value.
        state->set(QStringLiteral("value:") + m.captured(1), m.captured(3));
        return reply({QStringLiteral("OK")});
    });
    // The device count and the pace are read once, when the rules are installed; changing the
    // environment later has no effect on this simulator.
    const int devices = zarvo_scan_devices();
    sim.add_stream(QStringLiteral(">SD:Scan_Start"), QStringLiteral(">SD:Scan_Stop"),
                   [devices](int n) { return zarvo_scan_report(n, devices); }, zarvo_scan_interval_ms(),
                   {QStringLiteral("SD:Scan_Start OK")}, {QStringLiteral("SD:Scan_Stop OK")});
}

}  // namespace

// Expects the lower-case word: "zirel" is found, "Zirel" is not. A new model has to be added to
// this list as well as to facts_of(), or its name gives nullopt.
std::optional<DongleModel> dongle_model_named(const QString& name)
{
    for (DongleModel model :
         {DongleModel::Zolten, DongleModel::Zirel, DongleModel::Zuvrel, DongleModel::ZandorC, DongleModel::Zentok}) {
        if (name == dongle_model_word(model).toLower()) {
            return model;
        }
    }
    return std::nullopt;
}

QString dongle_model_word(DongleModel model)
{
    return facts_of(model).word;
}

// Returns a copy made under the lock, and an empty string for an unknown key. Callers cannot tell
// that from a stored empty value.
QString DongleSimulator::setting(const QString& key) const
{
    std::lock_guard lock(settings_mutex_);
    return settings_.value(key);
}

void DongleSimulator::set_setting(const QString& key, const QString& value)
{
    std::lock_guard lock(settings_mutex_);
    settings_.insert(key, value);
}

// The kind picks the rule set. The model matters for the Zolten family only; for Zarvo it is
// ignored, and any other kind gets no rules here.
void DongleSimulator::install_default_rules(DongleModel model)
{
    if (kind_ == DongleKind::Zolten) {
        install_zolten(*this, model);
    } else if (kind_ == DongleKind::Zarvo) {
        install_zarvo(*this);
    }
}

}  // namespace tessara::sim
