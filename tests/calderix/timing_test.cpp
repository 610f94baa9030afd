// Sample timing and clock programming against the simulated bus: the PLL
// programming and its read-back, the fixed rates of model 1, model 26's
// divider, the rate claims of the two directions, block sizes and the
// refusals.  The journal, and the clock the simulator decodes from what
// was written, are the oracle.

#include <cmath>
#include <string>
#include <vector>

#include "support/sim_library.h"

namespace calderix::test {
namespace {

using Texts = std::vector<std::string>;

constexpr unsigned short kModel1 = 0x1004;
constexpr unsigned short kModel2 = 0x0082;   // no timing
constexpr unsigned short kModel3 = 0x1007;   // 24.576 MHz, read back, rate class set 1
constexpr unsigned short kModel15 = 0x1009;  // 25 MHz
constexpr unsigned short kModel26 = 0x00F1;
constexpr unsigned short kModel17 = 0x100A;
constexpr unsigned short kModel25 = 0x101A;

bool Has(const Texts& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

int CountPrefix(const Texts& texts, const std::string& prefix)
{
    return static_cast<int>(
        std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
}

class TimingTest : public SimLibraryTest {};

TEST_F(TimingTest, A24576MHzModelIsProgrammedForExactly48000AndTheUnitRunsAtIt)
{
    const int unit = PlugAndOpen(kModel3);
    const Timing t = DaqTiming(0, 1, 48000.0, 4800);
    ASSERT_EQ(t.rc, 0);
    EXPECT_EQ(t.rate, 48000.0);
    EXPECT_EQ(t.samples, 4800);  // 75 packets of 128 samples over 2 channels
    EXPECT_EQ(sim.SampleRate(unit, 1), 48000.0);
    const Texts writes = sim.RegisterWrites(unit);
    // Reset, logic divider 1 (written 0), rate class 0, single speed, the
    // twelve PLL words, release, logic restart, then the marker.
    EXPECT_TRUE(Has(writes, "1010=0001"));
    EXPECT_TRUE(Has(writes, "101C=0000"));
    EXPECT_TRUE(Has(writes, "0F18=0000"));
    EXPECT_TRUE(Has(writes, "1020=0001"));
    EXPECT_EQ(CountPrefix(writes, "1016=0003"), 12);
    const Texts tail(writes.end() - 4, writes.end());
    EXPECT_EQ(tail, (Texts{"1010=0000", "0000=0004", "0000=0000", "0FFF=41F8"}));
    // PLL 0 holds D = 3, M = 17: bit 2 of register 6 is E(D) = 1.
    EXPECT_EQ(sim.GetPllRegister(unit, 0, 0x06) & 0x0004, 0x0004);

    // The input at the same rate is accepted without touching the clock.
    sim.ClearJournal(unit);
    const Timing in = DaqTiming(0, 0, 48000.0, 4800);
    EXPECT_EQ(in.rc, 0);
    EXPECT_EQ(in.rate, 48000.0);
    EXPECT_EQ(CountPrefix(sim.RegisterWrites(unit), "1010="), 0);
    // Both claimed: another rate is refused, and told the rate in force.
    const Timing other = DaqTiming(0, 0, 44100.0, 4410);
    EXPECT_EQ(other.rc, -2973);
    EXPECT_EQ(other.rate, 48000.0);
}

TEST_F(TimingTest, TheRunningClockIsKeptWithinTwoPerCentAfterALostMarker)
{
    const int unit = PlugAndOpen(kModel3);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 4800).rc, 0);
    // Another program cleared the marker: every claim is dropped, and the
    // running clock is read back instead of being programmed again.
    sim.SetRegister(unit, 0x0FFF, 0);
    sim.ClearJournal(unit);
    const Timing t = DaqTiming(0, 1, 47500.0, 4750);
    ASSERT_EQ(t.rc, 0);
    EXPECT_EQ(t.rate, 48000.0);
    const Texts writes = sim.RegisterWrites(unit);
    EXPECT_EQ(CountPrefix(writes, "1010="), 0);
    EXPECT_EQ(CountPrefix(writes, "1016=0001"), 12);  // six PLL reads of each PLL
    EXPECT_EQ(writes.back(), "0FFF=41F8");
    // Rates compare exactly: a claim of 47500 is not one of 47500.0000001.
    sim.ClearJournal(unit);
    EXPECT_EQ(DaqTiming(0, 0, 47500.0000001, 4750).rc, -2973);
}

TEST_F(TimingTest, A25MHzModelGetsTheSearchResult)
{
    const int unit = PlugAndOpen(kModel15);
    const Timing t = DaqTiming(0, 1, 48000.0, 4800);
    ASSERT_EQ(t.rc, 0);
    EXPECT_NEAR(t.rate, 48000.054, 0.001);
    EXPECT_DOUBLE_EQ(sim.SampleRate(unit, 1), t.rate);
}

TEST_F(TimingTest, Model1PicksOneOfSixRates)
{
    struct Case {
        double request;
        double rate;
        int index;
    };
    const int unit = PlugAndOpen(kModel1);
    for (const Case& c : {Case{44100, 51200, 1}, Case{0, 3200, 5}, Case{200000, 102400, 0}, Case{6400, 6400, 4}}) {
        sim.ClearJournal(unit);
        const Timing t = DaqTiming(0, 1, c.request, 4800);
        ASSERT_EQ(t.rc, 0) << c.request;
        EXPECT_EQ(t.rate, c.rate) << c.request;
        EXPECT_EQ(sim.RegisterWrites(unit), (Texts{"101C=000" + std::to_string(c.index)})) << c.request;
        EXPECT_EQ(sim.SampleRate(unit, 1), c.rate);
    }
    // Input: the converter gets its three words, then the strobe.
    sim.ClearJournal(unit);
    ASSERT_EQ(DaqTiming(0, 0, 44100, 4410).rc, 0);
    unsigned short words[8] = {};
    ASSERT_EQ(sim.AdcWrites(unit, words, 8), 3);
    EXPECT_EQ(words[0], 7 * 256 + 2);
    EXPECT_EQ(words[1], 1 * 256 + 1);
    EXPECT_EQ(words[2], 4 * 256 + 35);
    EXPECT_EQ(CountPrefix(sim.RegisterWrites(unit), "0F25="), 2);
    // A converter port that is not ready.
    sim.SetAdcReady(unit, 0);
    EXPECT_EQ(DaqTiming(0, 0, 44100, 4410).rc, -2942);
}

TEST_F(TimingTest, Model26DividesFortyEightMegahertzAndRefusesWhatTheRegisterCannotHold)
{
    const int unit = PlugAndOpen(kModel26);
    const Timing t = DaqTiming(0, 1, 48000.0, 4800);
    ASSERT_EQ(t.rc, 0);
    EXPECT_EQ(t.rate, 48000.0);
    EXPECT_EQ(sim.GetRegister(unit, 0x0134), 999);
    EXPECT_EQ(sim.SampleRate(unit, 1), 48000.0);
    // 2 output channels of 2 bytes in 512-byte packets.
    EXPECT_EQ(t.samples, 4800 * 2 * 2 / 512 * 512 / 2 / 2);
    for (const double bad : {0.0, -48000.0, std::nan(""), 10.0, 1e9}) {
        sim.ClearJournal(unit);
        EXPECT_EQ(DaqTiming(0, 1, bad, 4800).rc, -2930) << bad;
        EXPECT_EQ(sim.RegisterWrites(unit), Texts{}) << bad;
    }
    // Without its bulk endpoint the packet count cannot be told.
    sim.SetBulkEndpoint(unit, 0x81, 0);
    EXPECT_EQ(DaqTiming(0, 0, 48000.0, 4800).rc, -2984);
    sim.SetBulkEndpoint(unit, 0x01, 0);
    EXPECT_EQ(DaqTiming(0, 1, 48000.0, 4800).rc, -2990);
}

TEST_F(TimingTest, BlockSizesInPackets)
{
    PlugAndOpen(kModel3);
    EXPECT_EQ(DaqTiming(0, 1, 48000.0, 1).samples, 64);  // one packet
    EXPECT_EQ(DaqTiming(0, 1, 48000.0, 4800).samples, 4800);
    // Over 12000 packets: 256 are used, and what they carry is reported.
    EXPECT_EQ(DaqTiming(0, 1, 48000.0, 4000000).samples, 256 * 128 / 2);

    // A model without timing reports the block and leaves the rate alone.
    const int plain = PlugAndOpen(kModel2);
    (void)plain;
    const Timing t = DaqTiming(1, 0, 48000.0, 4800);
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(t.rate, -7.0);
    EXPECT_EQ(t.samples, 4800 * 4 * 4 / 512 * 128 / 4);

    // Lanes not set on model 17: no input channels, one packet, 0 samples.
    PlugAndOpen(kModel17);
    EXPECT_EQ(DaqTiming(2, 1, 48000.0, 4800).rc, 0);
}

TEST_F(TimingTest, RefusedRatesAndArgumentsTouchNothing)
{
    const int unit = PlugAndOpen(kModel3);
    for (const double bad : {0.0, -1.0, std::nan(""), HUGE_VAL, 1e-300}) {
        sim.ClearJournal(unit);
        const Timing t = DaqTiming(0, 1, bad, 4800);
        EXPECT_EQ(t.rc, -2930) << bad;
        EXPECT_EQ(sim.RegisterWrites(unit), Texts{}) << bad;
    }
    // A rate the converter classes do not cover is refused by the clock
    // programming; the request is forgotten, so a retry programs again.
    EXPECT_EQ(DaqTiming(0, 1, 250000.0, 4800).rc, -2930);
    EXPECT_EQ(DaqTiming(0, 2, 48000.0, 4800).rc, -2961);
    EXPECT_EQ(DaqTiming(5, 1, 48000.0, 4800).rc, -2953);
    double rate = 0;
    EXPECT_EQ(CX_FN(lib, DAQ_Timing)(0, 1, 48000.0, 4800, &rate, nullptr), -2932);
}

TEST_F(TimingTest, APllThatNeverReportsDoneFailsAndTheRetryProgramsAgain)
{
    const int unit = PlugAndOpen(kModel15);
    sim.HoldPllDone(unit, 1);
    EXPECT_EQ(DaqTiming(0, 1, 48000.0, 4800).rc, -2975);
    sim.HoldPllDone(unit, 0);
    sim.ClearJournal(unit);
    const Timing t = DaqTiming(0, 1, 48000.0, 4800);
    EXPECT_EQ(t.rc, 0);
    EXPECT_EQ(CountPrefix(sim.RegisterWrites(unit), "1016=0003"), 12);
    EXPECT_DOUBLE_EQ(sim.SampleRate(unit, 1), t.rate);
}

TEST_F(TimingTest, ModelsWithAClockSetElsewhere)
{
    const int m17 = PlugAndOpen(kModel17);
    ASSERT_EQ(CX_FN(lib, Set_AO_Lane_Info)(0, 1, 2), 0);
    const Timing t17 = DaqTiming(0, 1, 44100.0, 4410);
    EXPECT_EQ(t17.rc, 0);
    EXPECT_EQ(t17.rate, 44100.0);
    EXPECT_EQ(sim.RegisterWrites(m17).back(), "0FFF=41F8");
    const int m25 = PlugAndOpen(kModel25);
    ASSERT_EQ(CX_FN(lib, Set_AO_Lane_Info)(1, 1, 2), 0);
    const Timing t25 = DaqTiming(1, 1, 44100.0, 4410);
    EXPECT_EQ(t25.rc, 0);
    EXPECT_EQ(t25.rate, 48000.0);
    EXPECT_EQ(sim.SampleRate(m25, 1), 48000.0);
}

TEST_F(TimingTest, TheCalibrationIsReadOncePerDirection)
{
    const int unit = PlugAndOpen(kModel3);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 4800).rc, 0);
    // Two output coefficients (two reads each: zeros fail the window) and
    // two offsets.
    EXPECT_EQ(sim.CountRequests(unit, 0xA9), 2 * 2 + 2);
    sim.ClearJournal(unit);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 4800).rc, 0);
    EXPECT_EQ(sim.CountRequests(unit, 0xA9), 0);
    ASSERT_EQ(CX_FN(lib, Refresh_EEPROM)(0, 1), 0);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 4800).rc, 0);
    EXPECT_EQ(sim.CountRequests(unit, 0xA9), 0);
    ASSERT_EQ(CX_FN(lib, Refresh_EEPROM)(0, 0), 0);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 4800).rc, 0);
    EXPECT_EQ(sim.CountRequests(unit, 0xA9), 6);
}

TEST_F(TimingTest, SetMclkProgramsTheMasterClock)
{
    const int unit = PlugAndOpen(kModel3);
    ASSERT_EQ(CX_FN(lib, Set_MCLK)(0, 12288000.0, 2), 0);
    const Texts writes = sim.RegisterWrites(unit);
    EXPECT_TRUE(Has(writes, "1108=0001"));
    EXPECT_TRUE(Has(writes, "1118=0001"));
    EXPECT_EQ(CountPrefix(writes, "1016=0003"), 12);
    EXPECT_FALSE(Has(writes, "0FFF=41F8"));
    // 12.288 MHz is 256 x 48000.
    EXPECT_EQ(sim.SampleRate(unit, 1), 48000.0);
    for (const double bad : {0.0, -5.0, std::nan(""), 1e12}) {
        sim.ClearJournal(unit);
        EXPECT_EQ(CX_FN(lib, Set_MCLK)(0, bad, 2), -2932) << bad;
        EXPECT_EQ(sim.RegisterWrites(unit), Texts{}) << bad;
    }
}

TEST_F(TimingTest, TheFormatSettersWriteTheirWords)
{
    const int unit = PlugAndOpen(kModel17);
    ASSERT_EQ(CX_FN(lib, Set_MCLK_Source_Info)(0, 1, 2, 1), 0);
    ASSERT_EQ(CX_FN(lib, Set_Bit_Clk_Edge_Sync)(0, 0, 3), 0);
    ASSERT_EQ(CX_FN(lib, Set_Frame_Info)(0, 1, 5, 1, 1), 0);
    ASSERT_EQ(CX_FN(lib, Set_MSB_First_and_Justified)(0, 0, 1, 0), 0);
    ASSERT_EQ(CX_FN(lib, Set_Bit_Depth)(0, 1, 24), 0);
    ASSERT_EQ(CX_FN(lib, Set_Word_Width)(0, 0, 32), 0);
    ASSERT_EQ(CX_FN(lib, Set_Channel_Num)(0, 1, 8), 0);
    EXPECT_EQ(sim.RegisterWrites(unit), (Texts{"1110=0008", "1104=0033", "1113=1015", "0223=0011", "0121=0017",
                                               "0222=001F", "1101=001F", "1112=0007"}));
    EXPECT_EQ(CX_FN(lib, Set_Bit_Depth)(9, 1, 24), -2953);
}

}  // namespace
}  // namespace calderix::test
