// The analog front end against the simulated bus: coupling, terminal
// configuration, impedance, IEPE and triggers, with the details that
// ParseErrCode appends.

#include <cmath>
#include <string>
#include <vector>

#include "support/sim_library.h"

namespace calderix::test {
namespace {

using Texts = std::vector<std::string>;

// Drives the exports that set up a unit's inputs and outputs and checks what each call did to the
// simulated registers. Each test plugs units in, presets registers, makes a call through the
// loaded library, then compares the return code with the register state or the ordered journal of
// writes. PlugAndOpen returns a handle for the simulator, while the exports take DeviceIDs that
// count up from 0 in the order of plugging. Error details are read straight after the failing
// call, because the same code can carry different texts.
class FrontEndTest : public SimLibraryTest {
protected:
    // The wrapper narrows coupling to the unsigned char that it passes on, so 256 would arrive as
    // 0 and count as AC.
    int Coupling(int id, int coupling, int channel)
    {
        return CX_FN(lib, Channel_AD_DC_Enable)(id, static_cast<unsigned char>(coupling), channel);
    }
    // Direction is 0 for inputs and 1 for outputs. Channels count from 0, and -1 addresses all of
    // them.
    int Terminal(int id, int direction, int config, int channel)
    {
        return CX_FN(lib, Set_Channel_Terminal_Config)(id, direction, config, channel);
    }
};

TEST_F(FrontEndTest, CouplingChecksAndTheirDetails)
{
    const int m18 = PlugAndOpen(0x100B);
    // Coupling knows 0 (AC) and 1 (DC). A 2 is refused before the bus is touched, which the empty
    // journal on the next line shows.
    EXPECT_EQ(Coupling(0, 2, 0), -2932);
    EXPECT_EQ(sim.RegisterWrites(m18), Texts{});
    EXPECT_EQ(Coupling(0, 1, 8), -2915);
    // The detail counts channels from 1, so argument 8 is reported as channel[9]. The first
    // argument of ErrorText picks the language, 1 for English and 0 for Chinese in GBK.
    EXPECT_EQ(ErrorText(1, -2915), "AI channel no support AC/DC couple configuration,please check channel[9]");
    EXPECT_EQ(GbkToUtf8(ErrorText(0, -2915)), "AI通道不支持AC/DC耦合设置,请检查通道[9]");

    const int m12 = PlugAndOpen(0x00B0);
    sim.SetRegister(m12, 0x0401, 0x0010);  // IEPE of channel 3 on (bit 4)
    EXPECT_EQ(Coupling(1, 1, 3), -2914);
    EXPECT_EQ(ErrorText(1, -2914),
              "Error AI terminal configuration,channel[4] should use AC couple mode when using IEPE");
    // This is the same -2914 as before with another reason, so the text has to follow the latest
    // failure and not the code alone.
    EXPECT_EQ(Terminal(1, 0, 3, 3), -2914);
    EXPECT_EQ(
        ErrorText(1, -2914),
        "Error AI terminal configuration,channel[4] should use pseudo differential terminal mode when using IEPE");
    EXPECT_EQ(GbkToUtf8(ErrorText(0, -2914)), "AI通道接线端设置有误,通道[4]IEPE开启时其接线端需是伪差分模式");
    // Restarting the journal leaves just the writes of the accepted call, which are compared in
    // order.
    sim.ClearJournal(m12);
    EXPECT_EQ(Coupling(1, 0, 3), 0);  // AC: coupling bit 3 of 0x0402, HFP 0, commit
    EXPECT_EQ(sim.RegisterWrites(m12), (Texts{"0402=0008", "0F19=0000", "0400=0002"}));
    // Configuration 4 is accepted while IEPE is on, where 3 was refused above.
    EXPECT_EQ(Terminal(1, 0, 4, 3), 0);

    // Model 26: its bit order in 0x0401, and no detail.
    const int m26 = PlugAndOpen(0x00F1);
    ASSERT_EQ(Coupling(2, 0, 4), 0);
    // Channel 4 ends up in bit 3 here, whereas a plain 1 << channel would give 0x0010.
    EXPECT_EQ(sim.GetRegister(m26, 0x0401), 0x0008);
    EXPECT_EQ(Coupling(2, 0, 8), -2915);
    // Models 1, 3, 4, 21: both inputs at once; a channel outside the
    // table is refused.
    const int m3 = PlugAndOpen(0x1007);
    // The call names channel 1 alone, yet the register reads 3 because both input bits change
    // together.
    ASSERT_EQ(Coupling(3, 1, 1), 0);
    EXPECT_EQ(sim.GetRegister(m3, 0x0F2A), 3);
    EXPECT_EQ(Coupling(3, 1, 64), -2915);
    // A model without coupling control.
    PlugAndOpen(0x0082);
    // Without coupling control DC is an error, but asking for AC still succeeds and needs no
    // special case in the caller.
    EXPECT_EQ(Coupling(4, 1, 0), -2926);
    EXPECT_EQ(Coupling(4, 0, 0), 0);
}

TEST_F(FrontEndTest, PairModelTerminalsAndImpedance)
{
    const int m16 = PlugAndOpen(0x1008);
    sim.SetRegister(m16, 0x0401, 0x0001);
    sim.SetRegister(m16, 0x0402, 0x0001);
    // Both registers go from 0x0001 to 0x0002, so the old bit is cleared as well as the new one
    // set. What was set as 0 reads back as 4, while 3 reads back as 3, so the two values cannot be
    // compared directly.
    ASSERT_EQ(CX_FN(lib, Set_Terminal_Config)(0, 0, 0), 0);
    EXPECT_EQ(sim.GetRegister(m16, 0x0401), 0x0002);
    EXPECT_EQ(sim.GetRegister(m16, 0x0402), 0x0002);
    int config = 0;
    ASSERT_EQ(CX_FN(lib, Get_Channel_Terminal_Config)(0, 0, &config), 0);
    EXPECT_EQ(config, 4);
    ASSERT_EQ(CX_FN(lib, Set_Terminal_Config)(0, 0, 3), 0);
    ASSERT_EQ(CX_FN(lib, Get_Channel_Terminal_Config)(0, 0, &config), 0);
    EXPECT_EQ(config, 3);

    // Channel 2 is no channel of a pair model: a notice, never a box.
    sim.ClearJournal(m16);
    EXPECT_EQ(Terminal(0, 0, 4, 2), -2932);
    // Since -1 stands for all channels, -2 is the first negative value that has to be refused.
    EXPECT_EQ(Terminal(0, 0, 4, -2), -2932);
    EXPECT_EQ(sim.RegisterWrites(m16), Texts{});
    // The log holds GBK bytes, so the UTF-8 literal is converted before the search. The notice
    // keeps the caller's 2 and does not count from 1.
    EXPECT_NE(ReadFile(lib.fileLogPath()).find(Utf8ToGbk("不支持通道接口2")), std::string::npos);
    // RSE on the output: refused after reading 0x0404, nothing written.
    EXPECT_EQ(Terminal(0, 1, 1, -1), -2921);
    EXPECT_EQ(sim.RegisterWrites(m16), Texts{});
    // A bad configuration gives -2914 on the input and -2897 on the output, and input
    // configuration 2 has a code of its own, -2924.
    EXPECT_EQ(Terminal(0, 0, 5, 0), -2914);
    EXPECT_EQ(Terminal(0, 1, -1, 0), -2897);
    EXPECT_EQ(Terminal(0, 0, 2, 0), -2924);

    // Output read back: (bit 2, bit 8, bit 14) = (0, 0, 1) is 4, (1, 1, 0)
    // fails.
    sim.SetRegister(m16, 0x0404, 0x4000);
    sim.SetRegister(m16, 0x0405, 0x4000);
    ASSERT_EQ(CX_FN(lib, Get_Channel_Terminal_Config)(0, 1, &config), 0);
    EXPECT_EQ(config, 4);
    // 0x0104 sets bits 2 and 8 and leaves bit 14 clear. 0x0404 still holds the valid 0x4000, so
    // one undecodable register is enough to fail the call.
    sim.SetRegister(m16, 0x0405, 0x0104);
    EXPECT_EQ(CX_FN(lib, Get_Channel_Terminal_Config)(0, 1, &config), -2901);

    // Impedance.
    sim.SetRegister(m16, 0x0404, 0x3003);
    sim.SetRegister(m16, 0x0405, 0x3003);
    // The preset 0x3003 has bits 0, 1, 12 and 13 on. Selection 4 must clear them in both
    // registers, which a start from 0 would not show.
    ASSERT_EQ(CX_FN(lib, Set_Terminal_Impedance)(0, 1, 4), 0);
    EXPECT_EQ(sim.GetRegister(m16, 0x0404), 0x0000);
    EXPECT_EQ(sim.GetRegister(m16, 0x0405), 0x0000);
    ASSERT_EQ(CX_FN(lib, Set_Terminal_Impedance)(0, 0, 2), 0);
    // Selection 2 lands in bits 2 and 3 as 2 << 2 = 8. The mask leaves out the terminal bits of
    // the same register.
    EXPECT_EQ(sim.GetRegister(m16, 0x0401) & 0x000C, 0x0008);
    int count = 0;
    char list[256];
    ASSERT_EQ(CX_FN(lib, Get_Terminal_Impedance)(0, 1, &count, list), 0);
    EXPECT_STREQ(list, "20ohm;50ohm;75ohm;100ohm;600ohm;");
    EXPECT_EQ(count, 5);

    const int m28 = PlugAndOpen(0x101C);
    sim.SetRegister(m28, 0x0401, 0x0002);
    ASSERT_EQ(CX_FN(lib, Get_Terminal_Impedance)(1, 0, &count, list), 0);
    EXPECT_STREQ(list, "100kohm;600ohm;");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(CX_FN(lib, Set_Terminal_Impedance)(1, 1, 2), -2932);

    PlugAndOpen(0x1004);
    // A model without choices still answers 0, with an empty list. The count was 2 from the call
    // before, so reading 0 proves it was written.
    ASSERT_EQ(CX_FN(lib, Get_Terminal_Impedance)(2, 0, &count, list), 0);
    EXPECT_STREQ(list, "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CX_FN(lib, Set_Terminal_Config)(2, 0, 0), 0);
    // The same configuration 3 is refused with -2928 on the input and -2916 on the output.
    EXPECT_EQ(CX_FN(lib, Set_Terminal_Config)(2, 0, 3), -2928);
    EXPECT_EQ(CX_FN(lib, Set_Terminal_Config)(2, 1, 3), -2916);
    EXPECT_EQ(CX_FN(lib, Get_Channel_Terminal_Config)(2, 0, nullptr), 0);
}

TEST_F(FrontEndTest, ModelThirtyFourAndTheMultiChannelModels)
{
    const int m34 = PlugAndOpen(0x1031);
    EXPECT_EQ(Terminal(0, 1, 4, 2), -2897);
    EXPECT_EQ(ErrorText(1, -2897), "Error AO terminal configuration,please check channel[3]");
    sim.SetRegister(m34, 0x0F1E, 0x000C);
    // Channel -1 clears bits 2 and 3 together, 0x000C to 0.
    ASSERT_EQ(Terminal(0, 1, 3, -1), 0);
    EXPECT_EQ(sim.GetRegister(m34, 0x0F1E), 0x0000);

    const int m30 = PlugAndOpen(0x101D, 1);  // 8 inputs, 8 outputs
    // With eight inputs, 8 is the first index past the end.
    EXPECT_EQ(Terminal(1, 0, 4, 8), -2914);
    EXPECT_EQ(ErrorText(1, -2914), "Error AI terminal configuration,please check channel[9]");
    ASSERT_EQ(Terminal(1, 0, 4, -1), 0);
    // Each input has its own register, 0x0420 to 0x0427.
    for (int c = 0; c < 8; ++c) EXPECT_EQ(sim.GetRegister(m30, static_cast<unsigned short>(0x0420 + c)), 0x0002);
    EXPECT_EQ(CX_FN(lib, Set_Terminal_Impedance)(1, 1, 5), -2932);
    // Coupling of a channel beyond the inputs changes nothing.
    sim.ClearJournal(m30);
    // Unlike the terminal call, which fails on the same channel 8, this one reports success and
    // writes nothing.
    EXPECT_EQ(Coupling(1, 1, 8), 0);
    EXPECT_EQ(sim.RegisterWrites(m30), Texts{});
}

TEST_F(FrontEndTest, IepeSwitches)
{
    const int m12 = PlugAndOpen(0x00B0);
    sim.SetRegister(m12, 0x0401, 0x0020);  // channel 3 differential
    sim.SetRegister(m12, 0x0402, 0x0000);
    ASSERT_EQ(CX_FN(lib, Set_AI_IEPE)(0, 3, 1), 0);
    EXPECT_EQ(sim.GetRegister(m12, 0x0401), 0x0010);           // pseudo-differential, IEPE on
    EXPECT_EQ(sim.GetRegister(m12, 0x0402) & 0x0008, 0x0008);  // AC
    ASSERT_EQ(CX_FN(lib, Set_AI_IEPE)(0, 3, 0), 0);
    // Switching IEPE off clears bit 4 but does not bring back the differential bit 5 set at the
    // start, otherwise 0x0020 would remain.
    EXPECT_EQ(sim.GetRegister(m12, 0x0401), 0x0000);
    EXPECT_EQ(CX_FN(lib, Set_AI_IEPE)(0, 3, 2), -2932);

    PlugAndOpen(0x100B);  // model 18: 8 channels
    EXPECT_EQ(CX_FN(lib, Set_AI_IEPE)(1, 9, 1), -2934);
    // This detail repeats the index as passed, 9, and does not add 1.
    EXPECT_EQ(ErrorText(1, -2934), "Device no support AI IEPE function,please check channel index 9");

    const int m4 = PlugAndOpen(0x100E);
    sim.SetRegister(m4, 0x0F2A, 0x0003);
    ASSERT_EQ(CX_FN(lib, Set_AI_IEPE)(2, 1, 1), 0);
    // Only channel 1's coupling bit falls, 3 to 1, while its IEPE bit is raised in 0x0F2B.
    EXPECT_EQ(sim.GetRegister(m4, 0x0F2A), 0x0001);
    EXPECT_EQ(sim.GetRegister(m4, 0x0F2B), 0x0002);
    EXPECT_EQ(CX_FN(lib, Set_AI_IEPE)(2, 2, 1), -2933);

    // Model 5's copies are shared by every model-5 unit.
    const int a = PlugAndOpen(0x00A2);
    const int b = PlugAndOpen(0x00A2);
    ASSERT_EQ(CX_FN(lib, Set_AI_IEPE)(3, 0, 1), 0);
    ASSERT_EQ(CX_FN(lib, Set_AI_IEPE)(4, 1, 1), 0);
    EXPECT_EQ(sim.GetRegister(a, 0x0F2B), 0x0001);
    // Unit b was asked for channel 1 alone. Bit 0 comes from the call on unit a, so 1 | 2 = 3 is
    // written.
    EXPECT_EQ(sim.GetRegister(b, 0x0F2B), 0x0003);
    PlugAndOpen(0x1004);
    EXPECT_EQ(CX_FN(lib, Set_AI_IEPE)(5, 0, 1), -2934);
    EXPECT_EQ(CX_FN(lib, Set_AI_IEPE)(5, 0, 0), 0);
}

TEST_F(FrontEndTest, TriggersAndTheModeSwitch)
{
    const int m16 = PlugAndOpen(0x1008);
    ASSERT_EQ(CX_FN(lib, Set_AO_Trigger)(0, 0, 1.0), 0);
    EXPECT_EQ(sim.RegisterWrites(m16), (Texts{"0130=0000"}));
    sim.ClearJournal(m16);
    ASSERT_EQ(CX_FN(lib, Set_AO_Trigger)(0, 1, 0.5), 0);
    // The write to 0x0130, which carries the mode, has to come last, after the three that prepare
    // it.
    EXPECT_EQ(sim.RegisterWrites(m16), (Texts{"0100=0000", "0330=0000", "0351=0000", "0130=0001"}));
    sim.ClearJournal(m16);
    ASSERT_EQ(CX_FN(lib, Set_AI_Trigger)(0, 2, 0.5), 0);
    EXPECT_EQ(sim.RegisterWrites(m16), (Texts{"0351=0001", "0230=0011"}));
    // A negative, a NaN and a far too large value must each be refused before the first write.
    for (const double bad : {-1.0, std::nan(""), 1e12}) {
        sim.ClearJournal(m16);
        EXPECT_EQ(CX_FN(lib, Set_AI_Trigger)(0, 1, bad), -2932) << bad;
        EXPECT_EQ(sim.RegisterWrites(m16), Texts{});
    }
    // Mode 0 ignores the value, so even NaN passes.
    EXPECT_EQ(CX_FN(lib, Set_AI_Trigger)(0, 0, std::nan("")), 0);
    ASSERT_EQ(CX_FN(lib, Send_Internal_Trigger)(0), 0);

    PlugAndOpen(0x0082);
    EXPECT_EQ(CX_FN(lib, Set_AI_Trigger)(1, 0, 1.0), 0);
    EXPECT_EQ(CX_FN(lib, Set_AI_Trigger)(1, 1, 1.0), -2940);
    EXPECT_EQ(CX_FN(lib, Set_AO_Trigger)(1, 1, 1.0), -2941);

    // The argument is checked before the model: 2 is invalid anywhere, while a valid 1 fails
    // because of the model.
    EXPECT_EQ(CX_FN(lib, Zelmot_ModeSwitch)(0, 2), -2932);
    EXPECT_EQ(CX_FN(lib, Zelmot_ModeSwitch)(0, 1), -2896);
    const int m29 = PlugAndOpen(0x4617);
    ASSERT_EQ(CX_FN(lib, Zelmot_ModeSwitch)(2, 1), 0);
    EXPECT_EQ(sim.GetRegister(m29, 0x0F2B), 1);
}

}  // namespace
}  // namespace calderix::test
