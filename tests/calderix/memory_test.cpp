// The identity and calibration memory against the simulated bus: the
// memory map, the coefficient rules, the serial number and the texts.

#include <cmath>
#include <string>
#include <vector>

#include "support/memory_builder.h"
#include "support/sim_library.h"

namespace calderix::test {
namespace {

constexpr int B = 0x1F00;

class MemoryTest : public SimLibraryTest {
protected:
    double ReadCoefficient(int id, int direction, int channel, int* rc = nullptr)
    {
        double value = -12345;
        const int r = CX_FN(lib, Read_Coefficient)(id, direction, channel, &value);
        if (rc) *rc = r;
        return value;
    }
};

TEST_F(MemoryTest, ModelAndSerialNumber)
{
    const int unit = PlugAndOpen(0x1012);  // model 37
    char name[256] = "xxxxxxxxxx";
    ASSERT_EQ(CX_FN(lib, ReadModel)(0, name), 0);
    EXPECT_STREQ(name, "Zolten");

    ASSERT_EQ(CX_FN(lib, WriteSN)(0, "ABCD"), 0);
    EXPECT_EQ(GetText(sim, unit, 0x0A54, 16), "ABCD000000000000");
    char sn[256] = {};
    ASSERT_EQ(CX_FN(lib, ReadSN)(0, sn), 0);
    EXPECT_STREQ(sn, "ABCD00000000");
    ASSERT_EQ(CX_FN(lib, WriteSN)(0, "0123456789ABCDEF"), 0);
    EXPECT_EQ(GetText(sim, unit, 0x0A54, 16), "0123456789AB0000");
    // The slot keeps the twelve characters the unit now reports, so the
    // unit finds its slot again when it comes back.
    sim.Unplug(unit);
    sim.Plug(-1, 0x04B4, 0x1004, "Quorlix Other", "OTHER0000001", 1);
    ASSERT_EQ(Open(0), 0);
    sim.Replug(unit, 1);
    ASSERT_EQ(Open(1), 0);
    EXPECT_EQ(IndexOf(1), 0);

    // Model 26: the words of the block.
    const int gruvane = PlugAndOpen(0x00F1);
    ASSERT_EQ(CX_FN(lib, WriteSN)(2, "GRV1"), 0);
    EXPECT_EQ(GetText(sim, gruvane, 0x0A54, 16, true), "GRV1000000000000");
    ASSERT_EQ(CX_FN(lib, ReadSN)(2, sn), 0);
    EXPECT_STREQ(sn, "GRV100000000");
}

TEST_F(MemoryTest, AddressesOfTheMap)
{
    // Model 30: A = 96, so AI channel 31 lies at 8184 (sent as it is) and
    // channel 32 at 8192 (sent 4296 higher).
    const int m30 = PlugAndOpen(0x101D);
    PutDouble(sim, m30, B + 8 * 31 - 7936 + 7936, 3001.0);
    PutDouble(sim, m30, 8192, 3002.0);
    EXPECT_EQ(ReadCoefficient(0, 0, 31), 3001.0);
    EXPECT_EQ(ReadCoefficient(0, 0, 32), 3002.0);
    EXPECT_EQ(GetDouble(sim, m30, 12488 - 4296), 3002.0);

    // Model 16 on board 16386: A = 28, O = 48, and its own rules.
    const int m16 = PlugAndOpen(0x1008, 16386);
    struct Case {
        int direction;
        bool offset;
        int channel;
        int address;
    };
    for (const Case c : {Case{0, false, 12, B + 1137}, Case{1, false, 24, B + 1265}, Case{0, true, 12, B + 1457},
                         Case{1, true, 24, B + 1585}, Case{0, false, 3, B + 24}, Case{1, true, 2, B + 16 + 437}}) {
        const double value = 4000.0 + c.address;
        const auto write = c.offset ? CX_FN(lib, Write_Offset) : CX_FN(lib, Write_Coefficient);
        ASSERT_EQ(write(1, c.direction, c.channel, value), 0) << c.address;
        EXPECT_EQ(GetDouble(sim, m16, c.address), value) << c.address;
    }
    // Writing the user information leaves every calibration value intact.
    std::vector<double> before;
    for (int c = 0; c < 28; ++c) before.push_back(ReadCoefficient(1, 0, c));
    ASSERT_EQ(CX_FN(lib, Write_User_Info)(1, std::string(256, 'u').c_str()), 0);
    ASSERT_EQ(CX_FN(lib, Write_Info)(1, 0, std::string(24, 'i').c_str()), 0);
    for (int c = 0; c < 28; ++c) EXPECT_EQ(ReadCoefficient(1, 0, c), before[static_cast<std::size_t>(c)]) << c;
    EXPECT_EQ(GetDouble(sim, m16, B + 1265), 4000.0 + B + 1265);
    EXPECT_EQ(GetDouble(sim, m16, B + 1585), 4000.0 + B + 1585);
}

TEST_F(MemoryTest, CoefficientRules)
{
    const int m1 = PlugAndOpen(0x1004);  // A = O = 2
    const int ao0 = B + 8 * 2;
    struct Case {
        double stored;  // NaN: erased
        int rc;
        double value;
    };
    for (const Case c : {Case{512000000.0, 0, 512000000.0}, Case{600000000.0, 0, 600000000.0},
                         Case{0.5, 0, 511984389.9123}, Case{NAN, -2931, 511984389.9123}}) {
        if (std::isnan(c.stored)) {
            PutErased(sim, m1, ao0);
        } else {
            PutDouble(sim, m1, ao0, c.stored);
        }
        int rc = 0;
        EXPECT_EQ(ReadCoefficient(0, 1, 0, &rc), c.value) << c.stored;
        EXPECT_EQ(rc, c.rc) << c.stored;
    }
    int rc = 0;
    EXPECT_EQ(ReadCoefficient(0, 1, 2, &rc), 511984389.9123);  // the default first, then the channel check
    EXPECT_EQ(rc, -2960);
    EXPECT_EQ(ReadCoefficient(0, 2, 0, &rc), -12345);
    EXPECT_EQ(rc, -2963);
    EXPECT_EQ(ReadCoefficient(0, 0, -1, &rc), -1941.787263);
    EXPECT_EQ(rc, -2960);

    // Model 29 accepts an erased value.
    const int m29 = PlugAndOpen(0x4617);
    PutErased(sim, m29, B);
    EXPECT_EQ(ReadCoefficient(1, 0, 0, &rc), 8388607);
    EXPECT_EQ(rc, 0);
    // Model 39 only on channel 3.
    const int m39 = PlugAndOpen(0x1046);
    PutErased(sim, m39, B + 8 * 3);
    PutErased(sim, m39, B + 8 * 2);
    EXPECT_EQ(ReadCoefficient(2, 0, 3, &rc), 580.167);
    EXPECT_EQ(rc, 0);
    ReadCoefficient(2, 0, 2, &rc);
    EXPECT_EQ(rc, -2931);
    // Model 26's erased memory reads as a NaN: the default stays.
    const int m26 = PlugAndOpen(0x00F1);
    PutErased(sim, m26, 8 * 16, true);
    EXPECT_EQ(ReadCoefficient(3, 1, 0, &rc), 2508968.141593);
    EXPECT_EQ(rc, 0);
    EXPECT_GT(sim.CountRequests(m26, 0xBB), 0);

    // Offsets: erased gives 0.0, a NaN too.
    double offset = 7;
    PutErased(sim, m1, B + 8 * 4 + 53);
    EXPECT_EQ(CX_FN(lib, Read_Offset)(0, 0, 0, &offset), 0);
    EXPECT_EQ(offset, 0.0);
    PutDouble(sim, m1, B + 8 * 4 + 53 + 8, 0.125);
    EXPECT_EQ(CX_FN(lib, Read_Offset)(0, 0, 1, &offset), 0);
    EXPECT_EQ(offset, 0.125);
    EXPECT_EQ(CX_FN(lib, Read_Offset)(0, 3, 1, &offset), -2936);
    EXPECT_EQ(CX_FN(lib, Read_Offset)(0, 0, 2, &offset), -2937);
    EXPECT_EQ(CX_FN(lib, Write_Offset)(0, 0, 2, 1.0), -2939);
    EXPECT_EQ(CX_FN(lib, Write_Offset)(0, 2, 0, 1.0), -2938);
    EXPECT_EQ(CX_FN(lib, Write_Coefficient)(0, 1, 2, 1.0), -2959);
    EXPECT_EQ(CX_FN(lib, Write_Coefficient)(0, 5, 0, 1.0), -2962);
    EXPECT_EQ(CX_FN(lib, Read_Coefficient)(0, 0, 0, nullptr), -2932);
}

TEST_F(MemoryTest, UserInformationAndFields)
{
    const int m1 = PlugAndOpen(0x1004);
    const int user = B + 16 * (2 + 2) + 303;
    const int field = B + 8 * (2 + 2);
    sim.ClearJournal(m1);
    EXPECT_EQ(CX_FN(lib, Write_User_Info)(0, std::string(257, 'x').c_str()), -2900);
    EXPECT_EQ(sim.CountRequests(m1, 0xA9), 0);
    const std::string full(256, 'y');
    ASSERT_EQ(CX_FN(lib, Write_User_Info)(0, full.c_str()), 0);
    EXPECT_EQ(GetText(sim, m1, user, 256), full);
    char text[300];
    std::memset(text, 'z', sizeof text);
    ASSERT_EQ(CX_FN(lib, Read_User_Info)(0, text), 0);
    EXPECT_EQ(std::string(text), std::string(255, 'y'));

    ASSERT_EQ(CX_FN(lib, Write_Info)(0, 1, "ABCDEFG"), 0);
    EXPECT_EQ(GetText(sim, m1, field + 24, 5), "ABCDE");
    EXPECT_EQ(CX_FN(lib, Write_Info)(0, 3, "A"), -2965);
    char info[256];
    std::memset(info, 'q', sizeof info);
    info[40] = '\0';
    ASSERT_EQ(CX_FN(lib, Read_Info)(0, 1, info), 0);
    EXPECT_STREQ(info, "ABCDE");
    EXPECT_EQ(info[6], '\0');  // the rest of the old text was cleared
    EXPECT_EQ(CX_FN(lib, Read_Info)(0, 4, info), -2964);

    // Model 26 writes its first 4 bytes of field 1 in two words.
    const int m26 = PlugAndOpen(0x00F1);
    ASSERT_EQ(CX_FN(lib, Write_Info)(1, 1, "ABCDEFG"), 0);
    EXPECT_EQ(GetText(sim, m26, 8 * (16 + 2) + 24, 5, true), std::string("ABCD\0", 5));
}

TEST_F(MemoryTest, ARefreshDropsTheCalibrationAndAFailedLoadIsRetried)
{
    const int m3 = PlugAndOpen(0x1007);
    EXPECT_EQ(CX_FN(lib, Refresh_EEPROM)(0, 1), 0);
    // The second coefficient read keeps failing: the load gives up and the
    // array is discarded.
    sim.AddFault(m3, 0xA9, CXSIM_FAIL, 2, -1, 0);
    EXPECT_EQ(DaqTiming(0, 1, 48000.0, 4800).rc, -2979);
    sim.ClearFaults(m3);
    sim.ClearJournal(m3);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 4800).rc, 0);
    EXPECT_EQ(sim.CountRequests(m3, 0xA9), 6);  // everything read again
}

}  // namespace
}  // namespace calderix::test
