// The digital-audio board setters against the simulated bus, with their
// Calderix.log lines.

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/sim_library.h"

namespace calderix::test {
namespace {

using Texts = std::vector<std::string>;

// Each test opens a simulated model-17 unit, calls the board's exported setters and getters, and
// compares what reached the unit with exact expected values. Library calls name the device by
// index, 0 for the one unit plugged in, while the simulator is asked through the handle that
// PlugAndOpen returns. The write journal and the log file both accumulate within a test, so the
// tests clear the journal before checking a later step and compare whole lists, order included.
class AudioBoardTest : public SimLibraryTest {
protected:
    // The texts of Calderix.log without their stamps.
    Texts FileLogLines()
    {
        Texts lines;
        for (std::string line : SplitAtLf(ReadFile(lib.fileLogPath()))) {
            // The stamp is 21 characters long, so a line no longer than that is kept whole.
            if (line.size() > 21) line = line.substr(21);  // "[MM/DD hh:mm:ss.mmm] "
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(AudioBoardTest, PortFormatSettersAndTheirLogLines)
{
    const int unit = PlugAndOpen(0x100A);  // model 17
    // Widths and divisors are stored minus one: 24 bits becomes 0x17 and a divisor of 4 becomes 3.
    // The second argument picks the register bank, 1 giving 0x0412 and 0 giving 0x0402.
    ASSERT_EQ(CX_FN(lib, SetBitDepth)(0, 1, 24), 0);
    ASSERT_EQ(CX_FN(lib, SetBitDepth)(0, 0, 16), 0);
    // The flag is stored inverted: 1 writes 0 and 0 writes 1.
    ASSERT_EQ(CX_FN(lib, SetMSBFirst)(0, 0, 1), 0);
    ASSERT_EQ(CX_FN(lib, SetMSBFirst)(0, 1, 0), 0);
    ASSERT_EQ(CX_FN(lib, SetFrameAndDataSync)(0, 0, 1), 0);
    ASSERT_EQ(CX_FN(lib, SetWordWidth)(0, 1, 32), 0);
    ASSERT_EQ(CX_FN(lib, SetDiv)(0, 1, 4), 0);
    EXPECT_EQ(sim.RegisterWrites(unit),
              (Texts{"0412=0017", "0402=000F", "0404=0000", "0414=0001", "1401=0011", "0413=001F", "1410=0003"}));
    // The log prints in decimal what the journal shows in hex, so address 1042 is 0x0412.
    EXPECT_EQ(FileLogLines(),
              (Texts{"BitDepth unAddr = 1042", "BitDepth unWriteData = 23", "BitDepth unAddr = 1026",
                     "BitDepth unWriteData = 15", "MSB unAddr = 1028", "MSB unWriteData = 0", "MSB unAddr = 1044",
                     "MSB unWriteData = 1", "Sync unAddr = 5121", "Sync unWriteData = 17", "WordWidth unAddr = 1043",
                     "WordWidth unWriteData = 31", "Div unAddr = 5136", "Div unWriteData = 3"}));
    EXPECT_EQ(CX_FN(lib, SetBitDepth)(1, 1, 24), -2953);
    EXPECT_EQ(CX_FN(lib, SetBitDepth)(-1, 1, 24), -2953);
    // For an index with no device, SetDiv answers with a different code from SetBitDepth.
    EXPECT_EQ(CX_FN(lib, SetDiv)(5, 1, 4), -3000);
    EXPECT_EQ(CX_FN(lib, SetEnable)(0, 0, 1), -2932);
    ASSERT_EQ(CX_FN(lib, SetEnable)(0, 1, 1), 0);
    EXPECT_EQ(sim.GetRegister(unit, 0x0100), 1);
}

TEST_F(AudioBoardTest, RoutingWordsAndTheChannelPreset)
{
    const int unit = PlugAndOpen(0x100A);
    // The right value fills the high byte and the left value the low one: 65 * 256 + 0 = 16640, or
    // 0x4100.
    ASSERT_EQ(CX_FN(lib, SetAnalogInfo)(0, 0, 1, 1, 0, 2, 1, 1), 0);
    EXPECT_EQ(sim.GetRegister(unit, 0x0400), 0x4100);
    EXPECT_EQ(FileLogLines(),
              (Texts{"Analog unAddr = 1024", "nLeftValue val = 0", "nRightValue val = 65", "unWriteData = 16640"}));
    sim.ClearJournal(unit);
    EXPECT_EQ(CX_FN(lib, SetOpticalInfo)(0, 2, 1, 1, 0, 2, 1, 1), -2932);
    EXPECT_EQ(CX_FN(lib, SetOpticalInfo)(4, 0, 1, 1, 0, 2, 1, 1), -2953);
    EXPECT_EQ(sim.RegisterWrites(unit), Texts{});

    // The lane setup makes writes of its own, so the journal is cleared after it to leave just
    // those of the preset.
    ASSERT_EQ(CX_FN(lib, Set_AO_Lane_Info)(0, 1, 8), 0);
    sim.ClearJournal(unit);
    ASSERT_EQ(CX_FN(lib, SetChannelPara)(0), 0);
    // The preset gives both banks 24 bits (0x17), 32-bit words (0x1F), a divisor of 4 and MSB
    // first.
    EXPECT_EQ(sim.RegisterWrites(unit),
              (Texts{"0124=0007", "1410=0003", "1400=0003", "1401=0011", "1411=0011", "0402=0017", "0412=0017",
                     "0403=001F", "0413=001F", "0404=0000", "0414=0000"}));
    EXPECT_EQ(CX_FN(lib, SetChannelPara)(3), -2953);
    EXPECT_EQ(FileLogLines().back(), "nDeviceIndex : -2953");
}

TEST_F(AudioBoardTest, Model17ClocksForTheSerialInput)
{
    const int unit = PlugAndOpen(0x100A);
    // Both registers hold a count minus one: 48000 x 32 x 2 gives the 3 072 000 used below.
    sim.SetRegister(unit, 0x0222, 31);
    sim.SetRegister(unit, 0x1102, 1);
    // 250 x 48000 over 3 072 000 is not a whole number: nothing is written.
    EXPECT_EQ(CX_FN(lib, Zavrin_SetDSISampleRate)(0, 48000.0, 250.0, 0), -2932);
    EXPECT_EQ(sim.RegisterWrites(unit), Texts{});
    // NaN is tried separately because every ordered comparison with it is false, so a plain "not
    // above zero" check would let it through.
    for (const double bad : {0.0, -48000.0, std::nan("")}) {
        EXPECT_EQ(CX_FN(lib, Zavrin_SetDSISampleRate)(0, bad, 256.0, 0), -2932) << bad;
    }
    ASSERT_EQ(CX_FN(lib, Zavrin_SetDSISampleRate)(0, 48000.0, 256.0, 0), 0);
    // 256 x 48000 / 3 072 000 = 4, stored as 3.
    EXPECT_EQ(sim.GetRegister(unit, 0x1108), 3);
    EXPECT_EQ(sim.GetRegister(unit, 0x1109), 0);
    EXPECT_EQ(sim.GetRegister(unit, 0x1115), 0);
    // Unit 0's ratio: 2^48 x 12 288 000 / 200 000 000, rounded.
    const unsigned long long word = 17293822569103ULL;
    // The 48-bit ratio is spread over three registers, lowest 16 bits first.
    EXPECT_EQ(sim.GetRegister(unit, 0x1E14), static_cast<int>(word & 0xFFFF));
    EXPECT_EQ(sim.GetRegister(unit, 0x1E15), static_cast<int>((word >> 16) & 0xFFFF));
    EXPECT_EQ(sim.GetRegister(unit, 0x1E16), static_cast<int>((word >> 32) & 0xFFFF));
    // The linear PLL words: M1 = 25, D1 = 7 in PLL 0 (L in bits 0-5, H in 6-11).
    EXPECT_EQ(sim.GetPllRegister(unit, 0, 0x08), 4 | 3 << 6);
    // An odd count puts the extra one in L: 25 is 13 + 12 here, and 7 is 4 + 3 above.
    EXPECT_EQ(sim.GetPllRegister(unit, 0, 0x14), 13 | 12 << 6);

    short bclk = 0, mclk = 0;
    ASSERT_EQ(CX_FN(lib, Zavrin_GetDSIBclkMclkDiv)(0, &bclk, &mclk), 0);
    // The getter adds back the one that the stored divisors leave out.
    EXPECT_EQ(bclk, 4);
    EXPECT_EQ(mclk, 1);
    EXPECT_EQ(CX_FN(lib, Zavrin_GetDSOBclkMclkDiv)(0, nullptr, &mclk), -2932);
    ASSERT_EQ(CX_FN(lib, Zavrin_SetDSOBclkMclkDiv)(0, 2, 3), 0);
    EXPECT_EQ(sim.GetRegister(unit, 0x1118), 1);
    EXPECT_EQ(sim.GetRegister(unit, 0x1119), 2);
}

TEST_F(AudioBoardTest, FrameAndBitRatesAndClearMemory)
{
    const int unit = PlugAndOpen(0x100A);
    // The bit rate spans two registers, low word first: 0x002EE000 is 3072000.
    sim.SetRegister(unit, 0x1210, 0xE000);
    sim.SetRegister(unit, 0x1211, 0x002E);
    sim.SetRegister(unit, 0x1212, 48000);
    int frame = 0, bits = 0;
    ASSERT_EQ(CX_FN(lib, GetAOFrameAndBitRate)(0, &frame, &bits), 0);
    EXPECT_EQ(bits, 3072000);
    EXPECT_EQ(frame, 48000);
    sim.ClearJournal(unit);
    EXPECT_EQ(CX_FN(lib, GetAOFrameAndBitRate)(0, &frame, nullptr), -1000);
    // The null pointer is refused before any request goes to the unit.
    EXPECT_EQ(sim.JournalSize(unit), 0);

    // A process that does not exist (beyond the kernel's largest pid).
    EXPECT_EQ(CX_FN(lib, ClearMemoryByPID)(0x7FFFFFF0), -1);
    const int own = CX_FN(lib, ClearMemoryByPID)(static_cast<int>(::getpid()));
    // Either result is accepted for the test's own process.
    EXPECT_TRUE(own == 0 || own == -2) << own;
}

}  // namespace
}  // namespace calderix::test
