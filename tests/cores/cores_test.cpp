/*
 * Pins the fixed data and small helpers of the cores library: property flags, display modes, codec
 * tables, file paths and encoder command frames. Most checks compare with literal values, so a
 * deliberate change to a constant or to the order of a table has to be made here as well. Lookups
 * with a number or text outside their range are expected to give an empty optional, whereas the
 * property functions throw InvalidArgumentError. The path test changes the process environment and
 * has to restore it before it ends.
 */
#include "cores/constants.h"
#include "cores/enc_command.h"
#include "cores/enums.h"
#include "cores/errors.h"
#include "cores/paths.h"
#include "cores/version.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tessara;
using E = CharacteristicPropertyEnum;
namespace cp = characteristic_property;

TEST(CharacteristicProperty, ExtractListsSetFlagsInDefinitionOrder)
{
    // 27 is 1 + 2 + 8 + 16. The bit worth 4, WRITE_NO_RSP, is not set, so it is skipped in the
    // list and denied below.
    EXPECT_EQ(cp::extract_from_value(27), (std::vector<E>{E::BCAST, E::READ, E::WRITE, E::NOTIFY}));
    EXPECT_EQ(cp::extract_from_value(63).size(), 6u);
    EXPECT_TRUE(cp::extract_from_value(0).empty());
    EXPECT_TRUE(cp::is_property_in_value(E::WRITE, 27));
    EXPECT_FALSE(cp::is_property_in_value(E::WRITE_NO_RSP, 27));
    EXPECT_TRUE(cp::is_property_in_value(E::READ | E::WRITE, 10));
    // A combined mask needs all its bits: READ | WRITE is 2 + 8 = 10, and 8 holds only WRITE.
    EXPECT_FALSE(cp::is_property_in_value(E::READ | E::WRITE, 8));
}

TEST(CharacteristicProperty, ValuesOutsideTheSixBitsAreRefused)
{
    // 0x82 is 130: its bit worth 2 is a known flag, but 128 lies outside the six bits. The whole
    // value is refused instead of being masked down to READ.
    for (int value : {64, -1, 0x82}) {
        try {
            cp::extract_from_value(value);
            // Reached only when nothing was thrown. FAIL returns from the test and does not throw,
            // so the catch below cannot swallow it.
            FAIL() << value;
        } catch (const InvalidArgumentError& e) {
            EXPECT_EQ(e.text(),
                      QStringLiteral("Characteristic property value %1 is out of valid range [0, 63].").arg(value));
        }
    }
}

TEST(CharacteristicProperty, CombineGivesTwoUpperCaseHexDigitsAtLeast)
{
    // 2 + 8 = 10, padded to two digits as 0x0A.
    EXPECT_EQ(cp::combine_to_value(std::vector<E>{E::READ, E::WRITE}), QStringLiteral("0x0A"));
    EXPECT_EQ(cp::combine_to_value(std::vector<E>{E::INDICATE}), QStringLiteral("0x20"));
    EXPECT_EQ(cp::combine_to_value(cp::members()), QStringLiteral("0x3F"));
    EXPECT_EQ(cp::combine_to_value(std::vector<E>{}), QStringLiteral("0x00"));
    try {
        // A missing list is an error, unlike the empty list above, which is a valid "no
        // properties" and gives 0x00.
        cp::combine_to_value(std::nullopt);
        FAIL();
    } catch (const InvalidArgumentError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Properties list cannot be None."));
    }
}

TEST(DisplayMode, ValuesInMenuOrder)
{
    QStringList values;
    for (auto m : display_modes()) values << display_mode_value(m);
    EXPECT_EQ(values, (QStringList{"Normal Display", "Codes Display", "Hex Display"}));
    EXPECT_EQ(display_mode_from_value("Hex Display"), DisplayModeEnum::Hex);
    // The lookup matches the exact text, so another case finds nothing.
    EXPECT_FALSE(display_mode_from_value("hex display").has_value());
}

TEST(Constants, CodecTablesKeepRowAndLabelOrder)
{
    EXPECT_EQ(version, QStringLiteral("v1.49.1.1"));
    const auto& zolten = ZoltenA2DPDefaultCodec();
    // An ASSERT, because front, back and the indexes up to 5 below would read outside a shorter
    // table.
    ASSERT_EQ(zolten.size(), 7);
    EXPECT_EQ(zolten.front().name, "LHDC");
    EXPECT_EQ(zolten.front().description, (QStringList{"48kHz", "96kHz", "400kbps"}));
    EXPECT_EQ(zolten.back().name, "SBC");
    EXPECT_TRUE(zolten.back().is_enabled);
    // Rows 0 to 5 are all but the last, so SBC is the only codec enabled by default.
    for (int i = 0; i < 6; ++i) EXPECT_FALSE(zolten[i].is_enabled) << i;
    EXPECT_EQ(zolten.back().description,
              (QStringList{"16kHz", "32kHz", "44.1kHz", "48kHz", "Joint Stereo", "Stereo", "Dual Channel", "Mono"}));
    const auto& zuvrel = ZuvrelA2DPCodec();
    EXPECT_EQ(zuvrel[0].description.mid(0, 4), (QStringList{"48kHz", "44.1kHz", "32kHz", "16kHz"}));
    EXPECT_EQ(zuvrel[3].name, "aptX Adaptive");
    EXPECT_EQ(zuvrel[3].description, (QStringList{"96kHz", "48kHz", "44.1kHz"}));
    QStringList zirel_names;
    for (const auto& row : ZirelA2DPCodec()) zirel_names << row.name;
    EXPECT_EQ(zirel_names, (QStringList{"SBC", "aptX", "aptX LL", "aptX HD"}));
    QStringList keys;
    // The tree must keep its rows as defined: a map sorted by key would put "AAC" first and fail
    // here.
    for (const auto& [key, labels] : ZoltenTree()) keys << key;
    EXPECT_EQ(keys, (QStringList{"SBC", "Channel Modes", "AAC", "aptX", "aptX Adaptive", "aptX HD", "LDAC", "LHDC"}));
    keys.clear();
    for (const auto& [key, labels] : ZirelTree()) keys << key;
    EXPECT_EQ(keys, (QStringList{"SBC", "Channel Modes", "aptX", "aptX LL", "aptX HD"}));
    EXPECT_EQ(AVRCP_VERSIONS, (QList<double>{1.6, 1.5, 1.4, 1.3}));
}

TEST(Paths, RootOverrideAndFileNames)
{
    const QString root = QDir::tempPath() + "/tessara-root";
    // The last argument, 1, replaces a value that the environment may already hold.
    setenv("TESSARA_ROOT", root.toUtf8().constData(), 1);
    EXPECT_EQ(paths::PROJECT_DIR(), root);
    EXPECT_EQ(paths::LOG_FILE(), root + "/log.log");
    EXPECT_EQ(paths::DB_FILE(), root + "/ble_devices.db");
    EXPECT_EQ(paths::LOGO_FILE(), root + "/dependences/logo.ico");
    EXPECT_EQ(paths::BLE_LOGO_FILE(), root + "/dependences/BLELogo.ico");
    EXPECT_EQ(paths::DEAFULE_CMD_FILE(), root + "/dependences/default_cmd.json");
    EXPECT_EQ(paths::DEAFULE_ZARVO_CMD_FILE(), root + "/dependences/default_zarvo_cmd.json");
    EXPECT_EQ(paths::WAV_DLL_FILE(), root + "/dependences/libCalderix.so");
    EXPECT_EQ(paths::EQUIPMENT_UPGRADE_EXE_FILE(), root + "/dependences/upgrade");
    // Needed for the check below and for later tests in the same process. The EXPECTs above do not
    // stop the test, so this runs even after a wrong path.
    unsetenv("TESSARA_ROOT");
    // Without the override, the executable's folder.
    EXPECT_TRUE(paths::PROJECT_DIR().endsWith("/tests/bin")) << paths::PROJECT_DIR().toStdString();
}

TEST(EncCommand, FramesAreReachableByNumber)
{
    using namespace ENCCommand;
    EXPECT_EQ(Realtek::select_mic(0, 0), Realtek::SELECT_MIC_00_00);
    // The two numbers end up as the last two bytes of the frame, 05 and 01. Valid are 0 to 5 for
    // the first and 0 to 1 for the second; the calls below go one past each limit.
    EXPECT_EQ(Realtek::select_mic(5, 1), QStringLiteral("AA010500070A010501"));
    EXPECT_FALSE(Realtek::select_mic(6, 0).has_value());
    EXPECT_FALSE(Realtek::select_mic(0, 2).has_value());
    EXPECT_EQ(BES::switch_mic(2), BES::SWITCH_DUAL_MIC_SEND);
    EXPECT_EQ(BES::switch_mic(4), QStringLiteral("06800A0042455354100000020700"));
    EXPECT_FALSE(BES::switch_mic(5).has_value());
    EXPECT_EQ(BES::HANDSHARK_RETURN.size(), 17);
    // Some replies have the same text as another command or reply. The text alone therefore does
    // not tell what happened; code that reads it has to know what was sent.
    EXPECT_EQ(JIELI::ENC_ON_RETURN, JIELI::ONLY_TALK_MIC_ON_SEND);
    EXPECT_EQ(JIELI::ERROR_RETURN, JIELI::ONLY_ASSISTANT_MIC_ON_SEND);
    EXPECT_EQ(AIROHA::ENC_ON_RETURN, AIROHA::ENC_OFF_RETURN);
    EXPECT_EQ(AIROHA::FF_MIC_RETURN, AIROHA::MAIN_MIC_RETURN);
    EXPECT_EQ(BLUETRUM::ERROR_CODE_33_02, QStringLiteral("4E3302FF"));
    // Frames are upper-case hex (apart from the one plain dongle command).
    for (const QString& f : {AUDIOWISE::DUAL_MIC_SEND, WUQIMICRO::FB_MIC_SEND, WUQIMICRO::ENC_ON_RETURN,
                             Realtek::ENC_OFF_SEND, BES::HANDSHARK_SEND}) {
        EXPECT_EQ(f, f.toUpper());
        // The constants hold no line end, so a sender that needs one has to add it.
        EXPECT_FALSE(f.contains('\r') || f.contains('\n'));
    }
    EXPECT_EQ(WUQIMICRO::SPP_CH_SET_SEND, QStringLiteral(">SPP_CH_SET=-3,04,7033"));
}
