/*
 * Checks how lines of device replies become value objects, and which fields decide when two of
 * these objects count as equal. The parsing tests pass one line to parse_from_text or
 * parse_from_quick_search_text and get an optional back: it is empty when the line is refused,
 * while an absent secondary field only leaves an empty text or 0. The BlueVO cases run as tables
 * through one shared comparison, the other types are checked getter by getter. The identity tests
 * build objects directly and hold ==, qHash and the set types to the same rule.
 */
#include "common/parsing/value_object_line_readers.h"
#include "cores/vo/analysis_result.h"
#include "cores/vo/ble_blue_vo.h"
#include "cores/vo/blue_vo.h"
#include "cores/vo/client_characteristic_vo.h"
#include "cores/vo/client_service_vo.h"
#include "cores/vo/le_blue_vo.h"
#include "cores/vo/server_characteristic_vo.h"
#include "cores/vo/server_service_vo.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

#include <QSet>

#include <climits>
#include <optional>
#include <unordered_set>
#include <vector>

using namespace tessara;

namespace {

struct BlueCase {
    const char* name;
    QString line;
    // std::nullopt stands for a line that must be refused as a whole.
    std::optional<BlueVO> expected;  // every field is compared
};

// Compares getter by getter because == on BlueVO ignores the RSSI and the class: a plain EXPECT_EQ
// on the two optionals would pass with a wrong RSSI. The name goes into each failure message to
// tell which table row broke.
void expect_blue(const std::optional<BlueVO>& got, const std::optional<BlueVO>& expected, const char* name)
{
    // ASSERT leaves only this helper, so the caller's loop still runs the remaining rows. It also
    // guards the reads below: once got holds a value, expected holds one too.
    ASSERT_EQ(got.has_value(), expected.has_value()) << name;
    if (!got) return;
    EXPECT_EQ(got->device_address(), expected->device_address()) << name;
    EXPECT_EQ(got->rssi(), expected->rssi()) << name;
    EXPECT_EQ(got->blue_name(), expected->blue_name()) << name;
    EXPECT_EQ(got->class_name(), expected->class_name()) << name;
}

}  // namespace

TEST(BlueVO, SearchLines)
{
    // A value ends where the next keyword starts, not at a blank: "RSSI=-78DEVICE=" gives -78, and
    // "NAME=1MORE HQ31CLASS=" gives "1MORE HQ31". The address is strict, 12 hex digits in either
    // case, and anything else refuses the line. The RSSI is lenient: "-65dBm" reads as -65, "weak"
    // as 0, "- 5" as 5, and -99999999999 stops at INT_MIN instead of wrapping round.
    const std::vector<BlueCase> cases{
        {"worked example", "DEVICE=00BB435B577D RSSI=-65 NAME=1MORE HQ31, CLASS=240404",
         BlueVO("00BB435B577D", -65, "1MORE HQ31", "240404")},
        {"any order, no separators", "RSSI=-78DEVICE=00BB435B577D  NAME=1MORE HQ31, CLASS=240404",
         BlueVO("00BB435B577D", -78, "1MORE HQ31", "240404")},
        {"trailing comma", "NAME=1MORE HQ31CLASS=240404DEVICE=00BB435B577D RSSI=-11 , ",
         BlueVO("00BB435B577D", -11, "1MORE HQ31", "240404")},
        {"a quick-search line still reads", "SCAN_DEVICE=00BB435B577D CLASS:240404 RSSI=-64",
         BlueVO("00BB435B577D", -64, "", "240404")},
        {"address only", "DEVICE=00bb435b577d", BlueVO("00bb435b577d", 0, "", "")},
        {"a device without a name", "DEVICE=00BB435B577D RSSI=-65 NAME= CLASS=240404",
         BlueVO("00BB435B577D", -65, "", "240404")},
        {"a name ending in a keyword", "DEVICE=00BB435B577D NAME=MYDEVICE X", std::nullopt},
        {"RSSI with a unit", "DEVICE=00BB435B577D RSSI=-65dBm", BlueVO("00BB435B577D", -65, "", "")},
        {"RSSI without digits", "DEVICE=00BB435B577D RSSI=weak", BlueVO("00BB435B577D", 0, "", "")},
        {"RSSI of a lone minus", "DEVICE=00BB435B577D RSSI=- 5", BlueVO("00BB435B577D", 5, "", "")},
        {"RSSI beyond an int", "DEVICE=00BB435B577D RSSI=-99999999999", BlueVO("00BB435B577D", INT_MIN, "", "")},
        {"RSSI in other digits", "DEVICE=00BB435B577D RSSI=-\u0666\u0665", BlueVO("00BB435B577D", -65, "", "")},
        {"address of 11 digits", "DEVICE=00BB435B577 RSSI=-65", std::nullopt},
        {"address of 13 digits", "DEVICE=00BB435B577D1 RSSI=-65", std::nullopt},
        {"address that is no hex", "DEVICE=00BB435B577G RSSI=-65", std::nullopt},
        {"no address", "DEVICE= RSSI=-65 NAME=x", std::nullopt},
        {"nothing after the keyword", "DEVICE=", std::nullopt},
        {"an LE line", "LE DEVICE=1C52166B436E RSSI=-76 NAME=QCY-QY19 ADV_SID=0xf", std::nullopt},
        {"an LE line after blanks, lower case", "  le DEVICE=1C52166B436E", std::nullopt},
        {"an unrelated reply", "OK", std::nullopt},
    };
    for (const auto& c : cases) {
        expect_blue(parse_from_text<BlueVO>(c.line), c.expected, c.name);
    }
}

TEST(BlueVO, QuickSearchLines)
{
    // The two readers are not symmetric: parse_from_text also takes a SCAN_DEVICE line, but this
    // one refuses a plain DEVICE line. As NAME does not end a value here, the address in the
    // second row becomes "00BB435B577D NAME=x", which is not 12 hex digits.
    const std::vector<BlueCase> cases{
        {"worked example", "SCAN_DEVICE=00BB435B577D CLASS:240404 RSSI=-64", BlueVO("00BB435B577D", -64, "", "240404")},
        {"NAME is no keyword here: it runs on in the address", "SCAN_DEVICE=00BB435B577D NAME=x RSSI=-1", std::nullopt},
        {"the name stays empty", "RSSI=-1 SCAN_DEVICE=00BB435B577D", BlueVO("00BB435B577D", -1, "", "")},
        {"a search line has no SCAN_DEVICE", "DEVICE=00BB435B577D RSSI=-65", std::nullopt},
        {"bad address", "SCAN_DEVICE=00BB43 RSSI=-64", std::nullopt},
        {"an LE line", "LE SCAN_DEVICE=00BB435B577D", std::nullopt},
    };
    for (const auto& c : cases) {
        expect_blue(parse_from_quick_search_text<BlueVO>(c.line), c.expected, c.name);
    }
}

TEST(LEBlueVO, SearchLines)
{
    const auto vo = parse_from_text<LEBlueVO>("LE DEVICE=1C52166B436E RSSI=-76 NAME=QCY-QY19 ADV_SID=0xf");
    ASSERT_TRUE(vo);
    EXPECT_EQ(vo->device_address(), "1C52166B436E");
    EXPECT_EQ(vo->rssi(), -76);
    EXPECT_EQ(vo->blue_name(), "QCY-QY19");
    EXPECT_EQ(vo->adv_sid(), "0xf");

    // The LE mark and the keywords match in any case and after leading blanks, but the address
    // keeps the case it came in. Fields that are absent come back as 0 or an empty text.
    const auto lower = parse_from_quick_search_text<LEBlueVO>("  le device=1c52166b436e");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->device_address(), "1c52166b436e");
    EXPECT_EQ(lower->rssi(), 0);
    EXPECT_EQ(lower->blue_name(), "");
    EXPECT_EQ(lower->adv_sid(), "");

    // An LE line needs its mark, a blank after the mark and a full address. The three lines each
    // miss one of these; the last address has 10 digits instead of 12.
    EXPECT_FALSE(parse_from_text<LEBlueVO>("DEVICE=1C52166B436E RSSI=-76"));
    EXPECT_FALSE(parse_from_text<LEBlueVO>("LEDEVICE=1C52166B436E"));
    EXPECT_FALSE(parse_from_text<LEBlueVO>("LE DEVICE=1C52166B43 RSSI=-76"));
}

TEST(BLEBlueVO, ScanLines)
{
    // The labels do not share one separator: the name follows " = ", the other fields follow ": ".
    const auto vo = parse_from_text<BLEBlueVO>(
        "Device Address: 24b2315eb6f6, Addr Type: 0x0, Addr ID Peer: 0x0, Device Rssi: -63, Device Name = OM_APP_AT");
    ASSERT_TRUE(vo);
    EXPECT_EQ(vo->device_address(), "24b2315eb6f6");
    EXPECT_EQ(vo->addr_type(), "0x0");
    EXPECT_EQ(vo->addr_id_peer(), "0x0");
    EXPECT_EQ(vo->device_rssi(), -63);
    EXPECT_EQ(vo->device_name(), "OM_APP_AT");

    // The address is taken as reported.
    const auto bare = parse_from_quick_search_text<BLEBlueVO>("Device Address: not-checked");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->device_address(), "not-checked");
    EXPECT_EQ(bare->addr_type(), "");
    EXPECT_EQ(bare->device_rssi(), 0);

    // The address is the one field a scan line must have, and an address that is present but empty
    // counts as missing.
    EXPECT_FALSE(parse_from_text<BLEBlueVO>("Device Rssi: -63"));
    EXPECT_FALSE(parse_from_text<BLEBlueVO>("Device Address: , Device Rssi: -63"));
}

TEST(ClientServiceVO, DiscoveryLines)
{
    const auto vo = parse_from_text<ClientServiceVO>("Service Info: Service UUID = 0x1800, Service UUID Type = 0x01, "
                                                     "Service Start Handle = 0x0001, Service End Handle = 0x0005");
    ASSERT_TRUE(vo);
    EXPECT_EQ(vo->uuid(), "0x1800");
    EXPECT_EQ(vo->uuid_type(), "0x01");
    EXPECT_EQ(vo->start_handle(), "0x0001");
    EXPECT_EQ(vo->end_handle(), "0x0005");

    // No comma stands between the fields here, so the next label has to end the UUID: the result
    // is "0x1801" without the text behind it.
    const auto partial = parse_from_text<ClientServiceVO>("Service UUID = 0x1801 Service Start Handle = 0x0006");
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->uuid(), "0x1801");
    EXPECT_EQ(partial->uuid_type(), "");
    EXPECT_EQ(partial->start_handle(), "0x0006");
    EXPECT_EQ(partial->end_handle(), "");

    EXPECT_FALSE(parse_from_text<ClientServiceVO>("Service Start Handle = 0x0001"));
    // "Service UUID" is also the beginning of "Service UUID Type". A reader that matched the
    // shorter label alone would take the type for the UUID and accept this line.
    EXPECT_FALSE(parse_from_text<ClientServiceVO>("Service UUID Type = 0x01"));
}

TEST(ClientCharacteristicVO, DiscoveryLines)
{
    const auto vo = parse_from_text<ClientCharacteristicVO>(
        "Characteristic Info: Char Handle = 0x0003, Char UUID = 0x2A00, Char Props = 0x82");
    ASSERT_TRUE(vo);
    EXPECT_EQ(vo->handle(), "0x0003");
    EXPECT_EQ(vo->uuid(), "0x2A00");
    EXPECT_EQ(vo->props(), "0x82");

    // For a characteristic the handle is the required field and the UUID may be absent, the
    // reverse of a service line.
    const auto bare = parse_from_text<ClientCharacteristicVO>("Char Handle = 0x0009");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->uuid(), "");
    EXPECT_EQ(bare->props(), "");

    EXPECT_FALSE(parse_from_text<ClientCharacteristicVO>("Char UUID = 0x2A00"));
}

TEST(ValueObjectIdentity, SearchResultsAreTheSameDeviceByTheirRule)
{
    // Address and name together make a BlueVO the same device. The RSSI and the class may differ,
    // as they do in a_weaker.
    const BlueVO a("00BB435B577D", -65, "Bud", "240404");
    const BlueVO a_weaker("00BB435B577D", -90, "Bud", "");
    const BlueVO a_renamed("00BB435B577D", -65, "Bud 2", "240404");
    const BlueVO a_lower("00bb435b577d", -65, "Bud", "240404");
    EXPECT_EQ(a, a_weaker);
    EXPECT_NE(a, a_renamed);
    // Unequal objects may share a hash, which costs only a further comparison. The reverse would
    // break the sets: if the hash took in the RSSI, a and a_weaker could both stay in one.
    EXPECT_EQ(qHash(a), qHash(a_renamed));
    EXPECT_NE(a, a_lower);  // exact texts
    // a and a_weaker fall together, while a_renamed and a_lower each stay, which makes 3.
    EXPECT_EQ(QSet<BlueVO>({a, a_weaker, a_renamed, a_lower}).size(), 3);
    EXPECT_EQ((std::unordered_set<BlueVO>{a, a_weaker, a_renamed}).size(), 2u);

    // LEBlueVO follows the same rule: neither the RSSI nor the advertising SID counts.
    EXPECT_EQ(LEBlueVO("1C52166B436E", -1, "X", "0xf"), LEBlueVO("1C52166B436E", -9, "X", "0x1"));
    EXPECT_NE(LEBlueVO("1C52166B436E", -1, "X", "0xf"), LEBlueVO("1C52166B436E", -1, "Y", "0xf"));
    EXPECT_EQ(qHash(LEBlueVO("1C52166B436E", -1, "X", "")), qHash(LEBlueVO("1C52166B436E", -1, "Y", "")));

    // Here the address and the peer id decide, and the name does not: the object named "B" equals
    // ble, the one with peer id "0x1" does not.
    const BLEBlueVO ble("24b2315eb6f6", "0x0", "0x0", -63, "A");
    EXPECT_EQ(ble, BLEBlueVO("24b2315eb6f6", "0x1", "0x0", -10, "B"));
    EXPECT_NE(ble, BLEBlueVO("24b2315eb6f6", "0x0", "0x1", -63, "A"));
    // The third object equals ble in address and peer id, so 2 of the 3 remain.
    EXPECT_EQ(QSet<BLEBlueVO>(
                  {ble, BLEBlueVO("24b2315eb6f6", "0x0", "0x1", -63, "A"), BLEBlueVO("24b2315eb6f6", "", "0x0", 0, "")})
                  .size(),
              2);
}

TEST(ValueObjectIdentity, GattEntries)
{
    // A client service is identified by its UUID alone; type and handles may be empty.
    EXPECT_EQ(ClientServiceVO("0x1800", "0x01", "0x0001", "0x0005"), ClientServiceVO("0x1800", "", "", ""));
    EXPECT_NE(ClientServiceVO("0x1800", "", "", ""), ClientServiceVO("0x1801", "", "", ""));
    EXPECT_EQ(qHash(ClientServiceVO("0x1800", "0x01", "", "")), qHash(ClientServiceVO("0x1800", "0x02", "", "")));

    // The constructor takes the UUID first, but the second argument, the handle, decides: a
    // different UUID with handle 0x0003 is still equal, the same UUID with 0x0004 is not.
    EXPECT_EQ(ClientCharacteristicVO("0x2A00", "0x0003", "0x82"), ClientCharacteristicVO("0x2A01", "0x0003", ""));
    EXPECT_NE(ClientCharacteristicVO("0x2A00", "0x0003", "0x82"), ClientCharacteristicVO("0x2A00", "0x0004", "0x82"));

    // On the server side both texts count, so one UUID may stand in a set twice under different
    // handles.
    const ServerServiceVO service("180D", "0x000A");
    EXPECT_EQ(service, ServerServiceVO("180D", "0x000A"));
    EXPECT_NE(service, ServerServiceVO("180D", "0x000B"));
    EXPECT_NE(service, ServerServiceVO("180F", "0x000A"));
    EXPECT_EQ(qHash(service), qHash(ServerServiceVO("180D", "0x000A")));
    EXPECT_EQ(
        QSet<ServerServiceVO>({service, ServerServiceVO("180D", "0x000A"), ServerServiceVO("180D", "0x000B")}).size(),
        2);

    const ServerCharacteristicVO characteristic("2A37", "0x000C", "0x12");
    EXPECT_EQ(characteristic, ServerCharacteristicVO("2A37", "0x000C", "0x12"));
    // A change of the properties alone is enough to make two server characteristics unequal,
    // unlike on the client side.
    EXPECT_NE(characteristic, ServerCharacteristicVO("2A37", "0x000C", "0"));
    EXPECT_NE(characteristic, ServerCharacteristicVO("2A38", "0x000C", "0x12"));
    EXPECT_EQ(
        (std::unordered_set<ServerCharacteristicVO>{characteristic, ServerCharacteristicVO("2A37", "0x000C", "0x12")})
            .size(),
        1u);
}

TEST(ValueObjectIdentity, AnalysisResultsByAllFields)
{
    const AnalysisResult r(1000.0, 0.01, 0.02, 0.5);
    EXPECT_EQ(r, AnalysisResult(1000.0, 0.01, 0.02, 0.5));
    EXPECT_NE(r, AnalysisResult(1000.0, 0.01, 0.02, 0.6));
    EXPECT_NE(r, AnalysisResult(999.0, 0.01, 0.02, 0.5));
    // Equal values hash alike, signed zeros included.
    EXPECT_EQ(AnalysisResult(0.0, 0.0, 0.0, 0.0), AnalysisResult(-0.0, -0.0, -0.0, -0.0));
    // 0.0 and -0.0 compare equal but differ in their sign bit, so a hash over the raw bytes would
    // tell them apart and break the sets.
    EXPECT_EQ(qHash(AnalysisResult(0.0, 0.0, 0.0, 0.0)), qHash(AnalysisResult(-0.0, -0.0, -0.0, -0.0)));
    // The two equal results fall together and the default-built one differs from r, hence 2.
    EXPECT_EQ(QSet<AnalysisResult>({r, AnalysisResult(1000.0, 0.01, 0.02, 0.5), AnalysisResult()}).size(), 2);
}
