// The value objects are whole in tessara_cores: this test links that library
// alone and uses every one of them.

#include "cores/vo/analysis_result.h"
#include "cores/vo/ble_blue_vo.h"
#include "cores/vo/blue_vo.h"
#include "cores/vo/client_characteristic_vo.h"
#include "cores/vo/client_service_vo.h"
#include "cores/vo/le_blue_vo.h"
#include "cores/vo/server_characteristic_vo.h"
#include "cores/vo/server_service_vo.h"

#include <gtest/gtest.h>

namespace tessara {
namespace {

// Each type is constructed and then read or compared, so a definition that tessara_cores lacks
// shows up as a link error.
TEST(ValueObjectsAlone, EveryValueObjectIsBuiltAndComparedWithCoresOnly)
{
    // Equal in spite of another RSSI and an empty class, since address and name decide.
    EXPECT_EQ(BlueVO("00BB435B577D", -65, "1MORE", "240404"), BlueVO("00BB435B577D", -70, "1MORE", ""));
    EXPECT_EQ(LEBlueVO("1C52166B436E", -76, "QCY", "0xf").device_address(), QString("1C52166B436E"));
    EXPECT_EQ(BLEBlueVO("C0:11", "1", "0", -63, "Tag").device_rssi(), -63);
    EXPECT_EQ(ClientServiceVO("0x1800", "0x01", "0x0001", "0x0005").uuid(), QString("0x1800"));
    // The handle is the second argument, after the UUID; swapping the two would still compile, as
    // both are texts.
    EXPECT_EQ(ClientCharacteristicVO("0x2A00", "0x0003", "0x02").handle(), QString("0x0003"));
    EXPECT_EQ(ServerServiceVO("0xFFF0", "0x0010").handler(), QString("0x0010"));
    EXPECT_EQ(ServerCharacteristicVO("0xFFF1", "0x0011", "0x0A").char_handle(), QString("0x0011"));
    // Exact comparison is fine here: 1000.0 is stored, not computed.
    EXPECT_EQ(AnalysisResult(1000.0, 0.01, 0.02, 0.5).Frequency, 1000.0);
}

}  // namespace
}  // namespace tessara
