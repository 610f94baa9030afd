// Channel counts, channel creation, lanes and digital I/O against the
// simulated bus, with the journal as the oracle.

#include <string>
#include <vector>

#include "support/sim_library.h"

namespace calderix::test {
namespace {

using Texts = std::vector<std::string>;

class ChannelsTest : public SimLibraryTest {};

TEST_F(ChannelsTest, CountsFollowTheModelAndTheBoardVersion)
{
    struct Case {
        unsigned short productId;
        int boardVersion;
        int ai, ao, dio;
    };
    const Case cases[] = {
        {0x101D, 0, 96, 192, 0},                                               // model 30
        {0x101D, 1, 8, 8, 0},    {0x1006, 0, 4, 4, 0},                         // model 11
        {0x1006, 1, 4, 4, 0},    {0x1006, 2, 1, 2, 0}, {0x100C, 1, 0, 0, 16},  // model 20
        {0x00F1, 0, 8, 2, 8},                                                  // model 26
        {0x103E, 0, 144, 24, 0},                                               // model 27
        {0x1004, 1, 2, 2, 0},                                                  // model 1
        {0x0082, 1, 4, 4, 0},                                                  // model 2: the other codes
    };
    int id = 0;
    for (const Case& c : cases) {
        PlugAndOpen(c.productId, c.boardVersion);
        EXPECT_EQ(CX_FN(lib, AI_Channels)(id), c.ai) << c.productId << " " << c.boardVersion;
        EXPECT_EQ(CX_FN(lib, AO_Channels)(id), c.ao) << c.productId << " " << c.boardVersion;
        EXPECT_EQ(CX_FN(lib, DIO_Channels)(id), c.dio) << c.productId << " " << c.boardVersion;
        ++id;
    }
    EXPECT_EQ(CX_FN(lib, AI_Channels)(id), -2953);
}

TEST_F(ChannelsTest, LanesOfTheDigitalAudioModels)
{
    const int unit = PlugAndOpen(0x100A);      // model 17
    EXPECT_EQ(CX_FN(lib, AI_Channels)(0), 8);  // 1 lane of 8 at first
    ASSERT_EQ(CX_FN(lib, Set_AI_Lane_Info)(0, 4, 8), 0);
    EXPECT_EQ(CX_FN(lib, AI_Channels)(0), 32);
    EXPECT_EQ(sim.RegisterWrites(unit), (Texts{"0220=0003", "1102=0007"}));
    sim.ClearJournal(unit);
    EXPECT_EQ(CX_FN(lib, Set_AI_Lane_Info)(0, 3, 8), -2932);
    EXPECT_EQ(CX_FN(lib, Set_AO_Lane_Info)(0, 2, 5), -2932);
    EXPECT_EQ(sim.RegisterWrites(unit), Texts{});
    EXPECT_EQ(CX_FN(lib, AI_Channels)(0), 32);
    ASSERT_EQ(CX_FN(lib, Set_AO_Lane_Info)(0, 2, 16), 0);
    EXPECT_EQ(CX_FN(lib, AO_Channels)(0), 32);
    PlugAndOpen(0x1004);
    EXPECT_EQ(CX_FN(lib, Set_AO_Lane_Info)(1, 1, 2), -2899);
    EXPECT_EQ(CX_FN(lib, Set_AI_Lane_Info)(1, 1, 2), -2898);
}

TEST_F(ChannelsTest, CreationSequencesByModel)
{
    // Model 3: the input path reset between the two pauses.
    const int m3 = PlugAndOpen(0x1007);
    ASSERT_EQ(CX_FN(lib, Create_AI_Channel)(0), 0);
    Texts requests;
    for (const std::string& r : sim.Requests(m3)) {
        // Besides the probes and the open's serial-number read.
        if (r.find(" F5 ") != std::string::npos || r.find(" F6 ") != std::string::npos) requests.push_back(r);
    }
    EXPECT_EQ(requests,
              (Texts{"OUT dev F5 v=0200 i=0000 n=0", "OUT dev F5 v=0002 i=0001 n=0", "OUT dev F6 v=0000 i=0000 n=0",
                     "OUT dev F5 v=0220 i=0001 n=0", "OUT dev F5 v=0002 i=0000 n=0"}));
    sim.ClearJournal(m3);
    ASSERT_EQ(CX_FN(lib, Create_AO_Channel)(0), 0);
    EXPECT_EQ(sim.RegisterWrites(m3), Texts{});

    // Model 26: no reset request, neither 0x200 nor 0x002.
    const int m26 = PlugAndOpen(0x00F1);
    ASSERT_EQ(CX_FN(lib, Create_AI_Channel)(1), 0);
    EXPECT_EQ(sim.RegisterWrites(m26), (Texts{"0220=0003"}));
    EXPECT_EQ(sim.CountRequests(m26, 0xF6), 0);

    // Model 16: the output path, then the terminal read, whose result is
    // the creation's.
    const int m16 = PlugAndOpen(0x1008);
    EXPECT_EQ(CX_FN(lib, Create_AO_Channel)(2), -2901);  // registers read (0, 0, 0)
    sim.SetRegister(m16, 0x0404, 0x4004);
    sim.SetRegister(m16, 0x0405, 0x4004);
    sim.ClearJournal(m16);
    ASSERT_EQ(CX_FN(lib, Create_AO_Channel)(2), 0);
    EXPECT_EQ(sim.RegisterWrites(m16), (Texts{"0120=0001", "0403=0002"}));
    int config = 0;
    ASSERT_EQ(CX_FN(lib, Get_Channel_Terminal_Config)(2, 1, &config), 0);
    EXPECT_EQ(config, 4);

    // Models 17 and 25 read their bit depth.
    const int m17 = PlugAndOpen(0x100A);
    sim.SetRegister(m17, 0x0121, 15);
    ASSERT_EQ(CX_FN(lib, Create_AO_Channel)(3), 0);
    // Models without a direction.
    PlugAndOpen(0x100C);  // model 20
    EXPECT_EQ(CX_FN(lib, Create_AO_Channel)(4), -2935);
    EXPECT_EQ(CX_FN(lib, Create_AI_Channel)(4), -2905);
    // A failed reset request.
    const int m1 = PlugAndOpen(0x1004);
    sim.AddFault(m1, 0xF6, CXSIM_FAIL, 0, -1, 0);
    EXPECT_EQ(CX_FN(lib, Create_AI_Channel)(5), -2978);
    // A DeviceID that names no device.
    EXPECT_EQ(CX_FN(lib, Create_AI_Channel)(9), -2958);
}

TEST_F(ChannelsTest, DigitalIoOnModels20And26)
{
    const int m20 = PlugAndOpen(0x100C);
    ASSERT_EQ(CX_FN(lib, DIO_Set_Output_Value)(0, 0, 1), 0);
    EXPECT_EQ(sim.GetRegister(m20, 0x0500), 0x8000);
    EXPECT_EQ(sim.GetRegister(m20, 0x0510), 0x8000);
    ASSERT_EQ(CX_FN(lib, DIO_Set_Output_Value)(0, 0, 2), 0);  // any value but 1 is level 0
    EXPECT_EQ(sim.GetRegister(m20, 0x0510), 0x0000);
    sim.SetRegister(m20, 0x0520, 0x0100);
    int value = -1;
    ASSERT_EQ(CX_FN(lib, DIO_Get_Input_Value)(0, 7, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(sim.GetRegister(m20, 0x0500), 0x8000);  // channel 7 made an input
    // A negative channel selects no bit.
    sim.ClearJournal(m20);
    value = -1;
    ASSERT_EQ(CX_FN(lib, DIO_Get_Input_Value)(0, -1, &value), 0);
    EXPECT_EQ(value, -1);
    EXPECT_EQ(sim.GetRegister(m20, 0x0500), 0x8000);
    EXPECT_EQ(CX_FN(lib, DIO_Set_Output_Value)(0, 16, 1), -2906);

    const int m26 = PlugAndOpen(0x00F1);
    ASSERT_EQ(CX_FN(lib, DIO_Set_Output_Value)(1, 0, 1), 0);
    EXPECT_EQ(sim.GetRegister(m26, 0x0F15), 0x0080);
    sim.SetRegister(m26, 0x0F16, 0x0001);
    ASSERT_EQ(CX_FN(lib, DIO_Get_Input_Value)(1, 7, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(CX_FN(lib, DIO_Get_Input_Value)(1, 8, &value), -2906);
    EXPECT_EQ(ErrorText(1, -2906), "DIO channel set error,please check channel index 8");
    EXPECT_EQ(GbkToUtf8(ErrorText(0, -2906)), "该DIO通道不支持输出,请检查通道索引号[8]");
    EXPECT_EQ(CX_FN(lib, DIO_Get_Input_Value)(1, 0, nullptr), -2932);

    PlugAndOpen(0x1004);  // no DIO at all
    EXPECT_EQ(CX_FN(lib, DIO_Set_Output_Value)(2, 0, 1), -2906);
}

}  // namespace
}  // namespace calderix::test
