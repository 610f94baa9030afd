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

struct Settings {
    QMutex mutex;
    QHash<QString, QString> values;
    QString get(const QString& key, const QString& fallback)
    {
        QMutexLocker lock(&mutex);
        return values.value(key, fallback);
    }
    void set(const QString& key, const QString& value)
    {
        QMutexLocker lock(&mutex);
        values.insert(key, value);
    }
};

void install_zolten(DongleSimulator& sim)
{
    auto settings = std::make_shared<Settings>();
    const auto reply = [&sim](const QStringList& texts, int first_delay_ms = 0, int gap_ms = 0) {
        return sim.lines(texts, first_delay_ms, gap_ms);
    };

    // The dongle itself.
    sim.on(QStringLiteral(">SYS_INFO_GET=?"), {QStringLiteral(">SYS_INFO_GET=Quorlix Zolten FirmwareV3.1.2-7")});
    sim.on(QStringLiteral(">SN_INFO_GET=?"), {QStringLiteral(">SN_INFO_GET=ZT2024000117")});
    sim.on(QStringLiteral(">BAUD_RATE_GET=?"), {QStringLiteral(">BAUD_RATE_GET=921600")});
    sim.on(QStringLiteral(">STATUS"), {QStringLiteral("PAIREDA2DP")});
    sim.on(QStringLiteral(">GET_DONGLE_MODE"), {QStringLiteral("BREDR")});
    sim.on(QStringLiteral(">MODE_GET=?"), {QStringLiteral(">MODE_GET= USB")});
    sim.on_pattern(QStringLiteral(">COD_SET=([0-9A-Fa-f]{6})"), [settings, reply](const QString& c) {
        settings->set(QStringLiteral("cod"), c.mid(9));
        return reply({QStringLiteral("OK")});
    });
    sim.on_pattern(QStringLiteral(">COD_GET=\\?"), [settings, reply](const QString&) {
        return reply({QStringLiteral(">COD_GET=") + settings->get(QStringLiteral("cod"), QStringLiteral("240404"))});
    });

    // Classic connection facts and profiles.
    sim.on_pattern(QStringLiteral(">PROFILE_GET=([0-2])"), [reply](const QString& c) {
        return reply({QStringLiteral(">PROFILE_GET=") + c.right(1) + QStringLiteral("&ENABLE")});
    });
    sim.on(QStringLiteral(">GET_CONN_INFO"), {QStringLiteral("DEVICE=A1B2C3D4E5F6 NAME=Bench Headset")});
    sim.on(QStringLiteral(">GET_CUR_LINK_KEY"), {QStringLiteral("LINK_KEY=00112233445566778899AABBCCDDEEFF")});
    sim.on(QStringLiteral(">BATT"), {QStringLiteral("POWER=80")});
    sim.on(QStringLiteral(">A2DP_AUDIO_RESET"),
           {QStringLiteral("A2DP SUSPEND"), QStringLiteral("A2DP RESUME"), QStringLiteral("SAMPLE_RATE=48000")}, 0, 20);
    sim.on(QStringLiteral(">GET A2DP"), {QStringLiteral("AAC A2DP")});
    sim.on(QStringLiteral(">OPEN HFP"), {QStringLiteral("PAIREDHFP"), QStringLiteral("CVSD 8K")}, 0, 20);
    sim.on(QStringLiteral(">OPEN A2DP"), {QStringLiteral("PAIREDA2DP")});
    sim.on(QStringLiteral(">AVRCP_VER_GET=?"), {QStringLiteral(">AVRCP_VER_GET=1.6")});
    sim.on(QStringLiteral(">mSBC_ENABLED=1"), {QStringLiteral("OK")});
    sim.on(QStringLiteral(">mSBC_ENABLED=0"), {QStringLiteral("OK")});
    sim.add_stream(
        QStringLiteral(">START RSSI UPLOAD"), QStringLiteral(">STOP RSSI UPLOAD"),
        [](int n) { return QStringLiteral("RSSI:-%1").arg(60 + n % 8); }, 200);

    // Search: found devices arrive a moment later.
    sim.on_pattern(QStringLiteral(">SEARCH=\\d+"), [reply](const QString&) {
        return reply({QStringLiteral("DEVICE=A1B2C3D4E5F6 RSSI=-45 NAME=Bench Headset CLASS=240404"),
                      QStringLiteral("DEVICE=112233445566 RSSI=-70 NAME=Desk Speaker CLASS=240414")},
                     300, 200);
    });
    sim.on(QStringLiteral(">SCAN_RSSI"), {QStringLiteral("SCAN_DEVICE=A1B2C3D4E5F6 RSSI=-45 CLASS=240404")}, 200);

    // SPP.
    sim.on_pattern(QStringLiteral(">SPP_CH_SET=(-?\\d+)"), [settings, reply](const QString& c) {
        settings->set(QStringLiteral("spp"), c.mid(12));
        return reply({QStringLiteral("OK")});
    });
    sim.on_pattern(QStringLiteral(">SPP_CH_GET=\\?"), [settings, reply](const QString&) {
        return reply({QStringLiteral(">SPP_CH_GET=") + settings->get(QStringLiteral("spp"), QStringLiteral("3"))});
    });
    sim.on(QStringLiteral(">"), {QStringLiteral(">SPP_RECV=hello from spp")});

    // Codecs: enable states, sample bits and the order, kept per setting.
    sim.on_pattern(QStringLiteral(">SET_CODEC_INFO=(\\d+)&(.*)"), [settings, reply](const QString& c) {
        const QString body = c.mid(16);
        const auto amp = body.indexOf(QLatin1Char('&'));
        settings->set(QStringLiteral("codec") + body.left(amp), body.mid(amp + 1));
        return reply({QStringLiteral("OK")});
    });
    sim.on_pattern(QStringLiteral(">GET_CODEC_INFO=(\\d+)"), [settings, reply](const QString& c) {
        const int setting = c.mid(16).toInt();
        const QString key = QStringLiteral("codec") + QString::number(setting);
        if (setting == 15) {
            return reply({QStringLiteral(">GET_CODEC_ORDER=") + settings->get(key, QStringLiteral("3&1&2&4&5&6&7"))});
        }
        if (setting == 9) {
            return reply({QStringLiteral(">GET_CODEC_ORDER=") + settings->get(key, QStringLiteral("2&1&4&3"))});
        }
        const QString fallback = setting <= 6 ? QStringLiteral("1") : QStringLiteral("F");
        return reply({QStringLiteral(">GET_CODEC_INFO=") + settings->get(key, fallback)});
    });
    sim.on(QStringLiteral(">LDAC_BITRATE=?"), {QStringLiteral("LDAC Quality Priority (990kbps)")});
    sim.on(QStringLiteral(">LHDC_BITRATE=?"), {QStringLiteral("LHDC High Quality (900kbps)")});

    // LE Audio and broadcast.
    sim.on(QStringLiteral(">CHECK_MODE"), {QStringLiteral("LE AUDIO UNICAST")});
    sim.on(QStringLiteral(">CHECK_PBP"), {QStringLiteral("PBP MODE ON")});
    const auto keep = [settings, reply](const QString& prefix, const QString& key) {
        return [settings, reply, prefix, key](const QString& c) {
            settings->set(key, c.mid(prefix.size()));
            return reply({QStringLiteral("OK")});
        };
    };
    sim.on_pattern(QStringLiteral(">SET_BROADCAST_ID=(.*)"),
                   keep(QStringLiteral(">SET_BROADCAST_ID="), QStringLiteral("bid")));
    sim.on_pattern(QStringLiteral(">GET_BROADCAST_ID=\\?"), [settings, reply](const QString&) {
        return reply(
            {QStringLiteral("BROADCAST_ID=0x") + settings->get(QStringLiteral("bid"), QStringLiteral("00A1B2"))});
    });
    sim.on_pattern(QStringLiteral(">SET_ADV_SID=(.*)"), keep(QStringLiteral(">SET_ADV_SID="), QStringLiteral("sid")));
    sim.on_pattern(QStringLiteral(">GET_ADV_SID=\\?"), [settings, reply](const QString&) {
        return reply({QStringLiteral("ADV_SID=") + settings->get(QStringLiteral("sid"), QStringLiteral("1"))});
    });
    sim.on_pattern(QStringLiteral(">SET_BROADCAST_NAME=(.*)"),
                   keep(QStringLiteral(">SET_BROADCAST_NAME="), QStringLiteral("bname")));
    sim.on_pattern(QStringLiteral(">GET_BROADCAST_NAME=\\?"), [settings, reply](const QString&) {
        return reply({settings->get(QStringLiteral("bname"), QStringLiteral("Tessara Broadcast"))});
    });
    sim.on_pattern(QStringLiteral(">SET_BIS_CODE=(.*)"), keep(QStringLiteral(">SET_BIS_CODE="), QStringLiteral("bis")));
    sim.on_pattern(QStringLiteral(">GET_BIS_CODE=\\?"), [settings, reply](const QString&) {
        return reply({QStringLiteral(">GET_BIS_CODE=") + settings->get(QStringLiteral("bis"), QStringLiteral("0000"))});
    });
    sim.on_pattern(QStringLiteral(">SET_BROADCAST_CODE=(.*)"),
                   keep(QStringLiteral(">SET_BROADCAST_CODE="), QStringLiteral("bcode")));
    sim.on_pattern(QStringLiteral(">GET_BROADCAST_CODE=\\?"), [settings, reply](const QString&) {
        return reply(
            {QStringLiteral(">GET_BROADCAST_CODE=") + settings->get(QStringLiteral("bcode"), QStringLiteral("0000"))});
    });
}

/// The scan stream's device count and pace: TESSARA_SIM_ZARVO_DEVICES
/// (default 16) and TESSARA_SIM_ZARVO_INTERVAL_MS (default 200; the real
/// line carries about 23 040 bytes a second, some 170 reports).
int zarvo_scan_devices()
{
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
    const int device = n % devices;
    const int rssi = -45 - (device * 3) % 40 - (n / devices) % 7;
    QString peer = QStringLiteral("0x0");
    if (device == 0) {
        peer = (n / devices) % 2 == 0 ? QStringLiteral("0x0") : QStringLiteral("0x1");
    }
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
        line += QStringLiteral(", Device Name: Bookshelf");
    } else if (device % 5 != 3) {
        line += QStringLiteral(", Device Name: Sim-%1").arg(device, 4, 10, QLatin1Char('0'));
    }
    return line;
}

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
        QMutexLocker lock(&state->mutex);
        state->values.clear();
        return reply({QStringLiteral("SD:Reset OK")});
    });
    sim.on_pattern(QStringLiteral(">SD:Connect=(.*)"), [state, reply](const QString& c) {
        state->set(QStringLiteral("connected"), QStringLiteral("1"));
        return reply({QStringLiteral("SD:Connected ") + c.mid(12)}, 100);
    });
    sim.on_pattern(QStringLiteral(">SD:Connect_Cancel"), [state, reply](const QString&) {
        state->set(QStringLiteral("connected"), QString());
        return reply({QStringLiteral("SD:Disconnected")});
    });
    sim.on_pattern(QStringLiteral(">SD:Update_MTU=(\\d+)"),
                   [reply](const QString& c) { return reply({QStringLiteral("MTU=") + c.mid(15)}); });
    sim.on_pattern(QStringLiteral(">SD:Set_Tx_Power=(-?\\d+)"),
                   [reply](const QString& c) { return reply({QStringLiteral("TX_POWER=") + c.mid(17)}); });
    sim.on_pattern(QStringLiteral(">SD:Update_PHY=0x0(\\d+)_0x0(\\d+)"), [state, reply](const QString& c) {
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
        QMutexLocker lock(&state->mutex);
        const int handle = state->values.value(QStringLiteral("next_handle"), QStringLiteral("12")).toInt();
        state->values.insert(QStringLiteral("next_handle"), QString::number(handle + 2));
        return reply({QStringLiteral("Service Handle: 0x") +
                      QStringLiteral("%1").arg(handle, 4, 16, QLatin1Char('0')).toUpper()});
    });
    sim.on_pattern(QStringLiteral(">SD:Gatts_Char_Add=.*"), [state, reply](const QString&) {
        QMutexLocker lock(&state->mutex);
        const int handle = state->values.value(QStringLiteral("next_handle"), QStringLiteral("12")).toInt();
        state->values.insert(QStringLiteral("next_handle"), QString::number(handle + 2));
        return reply({QStringLiteral("Charecteristic Handle: 0x") +
                      QStringLiteral("%1").arg(handle, 4, 16, QLatin1Char('0')).toUpper()});
    });
    sim.on_pattern(QStringLiteral(">SD:Gatts_Value_Get=(.*)"), [state, reply](const QString& c) {
        return reply(
            {QStringLiteral("Value: ") + state->get(QStringLiteral("value:") + c.mid(20), QStringLiteral("hi"))});
    });
    sim.on_pattern(QStringLiteral(">SD:Gatts_Value_Set=([^_]*)_1_(\\d+)_(.*)"), [state, reply](const QString& c) {
        static const QRegularExpression parts(QStringLiteral("=([^_]*)_1_(\\d+)_(.*)"));
        const auto m = parts.match(c);
        state->set(QStringLiteral("value:") + m.captured(1), m.captured(3));
        return reply({QStringLiteral("OK")});
    });
    const int devices = zarvo_scan_devices();
    sim.add_stream(QStringLiteral(">SD:Scan_Start"), QStringLiteral(">SD:Scan_Stop"),
                   [devices](int n) { return zarvo_scan_report(n, devices); }, zarvo_scan_interval_ms(),
                   {QStringLiteral("SD:Scan_Start OK")}, {QStringLiteral("SD:Scan_Stop OK")});
}

}  // namespace

void DongleSimulator::install_default_rules()
{
    if (kind_ == DongleKind::Zolten) {
        install_zolten(*this);
    } else if (kind_ == DongleKind::Zarvo) {
        install_zarvo(*this);
    }
}

}  // namespace tessara::sim
