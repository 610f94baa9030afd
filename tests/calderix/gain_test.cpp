// Output level ranges, relays and input gain against the simulated bus.

#include <cmath>
#include <string>
#include <vector>

#include "support/memory_builder.h"
#include "support/sim_library.h"

namespace calderix::test {
namespace {

using Texts = std::vector<std::string>;
// Checks that a requested level or input range selects the right register pattern and the right
// calibration coefficient. Tests place distinctive doubles in the unit's memory at offsets from
// this base, choose a range, then stream data and see which factor the samples were multiplied or
// divided by. Output levels need the output timing to be set first, and the last selection is
// remembered per device, which decides whether a later call writes again. Automatic input ranges
// become known only after a block has been read.
constexpr int B = 0x1F00;

class GainTest : public SimLibraryTest {
protected:
    // A model-16 unit with pseudo-differential outputs (or differential),
    // its output created and timed.
    int Model16(int board, bool differential, int id)
    {
        const int unit = PlugAndOpen(0x1008, board);
        // The terminal words are in place before the output is created, because they decide the
        // level table: 1.0 selects range 7 with pseudo-differential outputs and range 6 with
        // differential ones.
        const unsigned short word = differential ? 0x0100 : 0x4004;
        sim.SetRegister(unit, 0x0404, word);
        sim.SetRegister(unit, 0x0405, word);
        // EXPECT is used because ASSERT can only stand in a function that returns void. No timing
        // is set here, so callers do it themselves, and one test first checks the -2961 that its
        // absence gives.
        EXPECT_EQ(CX_FN(lib, Create_AO_Channel)(id), 0);
        return unit;
    }
    // One block of `volts` on both outputs; the first word the unit got.
    double PlayOnce(int unit, int id, double volts)
    {
        // The timing is set again on each call, so a level chosen before must survive it.
        EXPECT_EQ(DaqTiming(id, 1, 48000.0, 64).rc, 0);
        // Earlier words are dropped, so that the first one returned belongs to this block.
        sim.ClearRecording(unit);
        std::vector<double> a(64, volts), b(64, volts);
        double* rows[2] = {a.data(), b.data()};
        EXPECT_EQ(CX_FN(lib, StartAO)(id), 0);
        EXPECT_EQ(CX_FN(lib, WriteDoubleData)(id, 0, rows, 2, 64, 5.0), 0);
        // Waiting before the stop gives the queued block time to reach the unit.
        EXPECT_EQ(CX_FN(lib, WaitAODone)(id, 5.0), 0);
        CX_FN(lib, StopAO)(id);
        const std::vector<double> got = sim.Recording(unit, 0);
        // An empty recording gives NaN, which equals nothing, so the caller's comparison fails and
        // no element of an empty vector is read.
        return got.empty() ? NAN : got[0];
    }
};

TEST_F(GainTest, AnOutputLevelSelectsItsRangeRegisterAndCoefficient)
{
    const int unit = Model16(1, false, 0);
    PutDouble(sim, unit, B + 8 * (12 + 7), 1.5e9);             // AO coefficient 7: range 7 of channel 0
    EXPECT_EQ(CX_FN(lib, DA_Gain_Control)(0, 0, 1.0), -2961);  // no output timing yet
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 64).rc, 0);
    sim.ClearJournal(unit);
    ASSERT_EQ(CX_FN(lib, DA_Gain_Control)(0, 0, 1.0), 0);
    // Bit 4 is added to the preset 0x4004 and the terminal bits stay. Only the register of output
    // 0 is written.
    EXPECT_EQ(sim.RegisterWrites(unit), (Texts{"0404=4014"}));
    // The expected word is 750000000. It can come out only if the coefficient put at 0x1F00 + 8 x
    // 19 = 0x1F98 was used.
    EXPECT_EQ(PlayOnce(unit, 0, 0.5), std::trunc(0.5 * 1.5e9));
    // Beyond every range: refused, and the record is cleared.
    EXPECT_EQ(CX_FN(lib, DA_Gain_Control)(0, 0, 10.61), -2908);
    // There are outputs 0 and 1, so 2 is a channel error, while a model without level control
    // answers -2909.
    EXPECT_EQ(CX_FN(lib, DA_Gain_Control)(0, 2, 1.0), -2910);
    PlugAndOpen(0x1004);
    EXPECT_EQ(CX_FN(lib, DA_Gain_Control)(1, 0, 1.0), -2909);
}

TEST_F(GainTest, TheDifferentialTableAndTheLaterBoardsCoefficients)
{
    const int unit = Model16(0x4002, true, 0);
    // Model 16 board 0x4002: A = 28; AO coefficient 30 lies at
    // B + 8 x (28 + 30) + 849.
    PutDouble(sim, unit, B + 8 * (28 + 30) + 849, 1.6e9);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 64).rc, 0);
    ASSERT_EQ(CX_FN(lib, DA_Gain_Control)(0, 0, 1.0), 0);  // range 6 of the doubled table
    // The expected 800000000 confirms both the table for differential outputs and the coefficient
    // offset of this board.
    EXPECT_EQ(PlayOnce(unit, 0, 0.5), std::trunc(0.5 * 1.6e9));
}

TEST_F(GainTest, HysteresisAndASingleWriteOfARepeatedSelection)
{
    const int m16 = Model16(1, false, 0);
    PutDouble(sim, m16, B + 8 * (12 + 7), 1.7e9);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 64).rc, 0);
    ASSERT_EQ(CX_FN(lib, DA_Gain_Control)(0, 0, 0.6059), 0);  // range 7
    // 0.05 mV lower would be range 6, but lies within 0.1 mV of the last
    // level: the larger one is used.
    ASSERT_EQ(CX_FN(lib, DA_Gain_Control)(0, 0, 0.60585), 0);
    // The expected 850000000 uses the coefficient of range 7, although the level asked for last
    // belongs to range 6 by itself.
    EXPECT_EQ(PlayOnce(m16, 0, 0.5), std::trunc(0.5 * 1.7e9));

    const int m30 = PlugAndOpen(0x101D, 0);  // 192 outputs
    for (int c = 0; c < 8; ++c) sim.SetRegister(m30, static_cast<unsigned short>(0x0404 + c), 0x0025);
    sim.SetRegister(m30, 0x0420, 0x0002);
    ASSERT_EQ(CX_FN(lib, Create_AO_Channel)(1), 0);
    ASSERT_EQ(DaqTiming(1, 1, 48000.0, 64).rc, 0);
    sim.ClearJournal(m30);
    // Channel 3 has the register 0x0404 + 3 = 0x0407. The second, identical call must not write
    // again.
    ASSERT_EQ(CX_FN(lib, DA_Gain_Control)(1, 3, 2.0), 0);
    ASSERT_EQ(CX_FN(lib, DA_Gain_Control)(1, 3, 2.0), 0);
    EXPECT_EQ(sim.RegisterWrites(m30), (Texts{"0407=2425"}));  // (0x0025 & 0x013F) | (0x2400 & 0xFEC0)
    // The refused level wipes the remembered selection, so the 2.0 that follows is written anew
    // and the journal holds two writes.
    EXPECT_EQ(CX_FN(lib, DA_Gain_Control)(1, 3, 50.0), -2908);
    ASSERT_EQ(CX_FN(lib, DA_Gain_Control)(1, 3, 2.0), 0);
    EXPECT_EQ(sim.RegisterWrites(m30).size(), 2u);
}

TEST_F(GainTest, RelaysFromTheRmsOfABlock)
{
    const int m34 = PlugAndOpen(0x1031, 1);
    ASSERT_EQ(CX_FN(lib, Create_AO_Channel)(0), 0);
    std::vector<double> a(4800), b(4800);
    // The 4800 samples are exactly 100 periods of 48, so the RMS is 2 / sqrt(2), about 1.414, with
    // no error from a partial period.
    for (int i = 0; i < 4800; ++i) a[i] = b[i] = 2.0 * std::sin(2 * M_PI * i / 48.0);
    double* rows[2] = {a.data(), b.data()};
    EXPECT_EQ(CX_FN(lib, DA_Relay_Control)(0, 0, rows, 2, 4800, 1), -2961);
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 64).rc, 0);
    // Both relay bits start on, otherwise the 0 expected below would prove nothing.
    sim.SetRegister(m34, 0x0F1E, 0x0003);
    ASSERT_EQ(CX_FN(lib, DA_Relay_Control)(0, 0, rows, 2, 4800, 1), 0);
    EXPECT_EQ(sim.GetRegister(m34, 0x0F1E), 0x0000);  // range 0 on both
    std::vector<double> silent(4800, 0.0);
    double* quiet[2] = {silent.data(), silent.data()};
    // Silence has an RMS of 0, for which no range exists, so it is refused like a level that is
    // too high.
    EXPECT_EQ(CX_FN(lib, DA_Relay_Control)(0, 0, quiet, 2, 4800, 1), -2908);
    EXPECT_EQ(CX_FN(lib, DA_Relay_Control)(0, 0, nullptr, 2, 4800, 1), -2932);
    EXPECT_EQ(CX_FN(lib, DA_Relay_Control)(7, 0, rows, 2, 4800, 1), -2953);
    PlugAndOpen(0x1004);
    EXPECT_EQ(CX_FN(lib, DA_Relay_Control)(1, 0, rows, 2, 4800, 1), -2927);
}

TEST_F(GainTest, InputRanges)
{
    const int m16 = PlugAndOpen(0x1008, 1);
    sim.SetRegister(m16, 0x0402, 0x03E0);
    ASSERT_EQ(CX_FN(lib, AD_Gain_Control)(0, 1, 1.0, 1), 0);
    // The preset 0x03E0 fills bits 5 to 9 and the result keeps bit 6 alone, so the field is
    // replaced and not merged.
    EXPECT_EQ(sim.GetRegister(m16, 0x0402), 0x0040);
    EXPECT_EQ(sim.GetRegister(m16, 0x0410), 0);
    // The change ends with the commit, as a coupling change does.
    EXPECT_EQ(sim.GetRegister(m16, 0x0400), 2);
    int range = 0;
    EXPECT_EQ(CX_FN(lib, Get_AI_Auto_Gain)(0, 1, &range), -2932);  // a fixed range, no automatic one
    EXPECT_EQ(CX_FN(lib, Get_AI_Auto_Gain)(0, -1, &range), -2932);
    // The output argument is set to -3 although the call failed.
    EXPECT_EQ(range, -3);
    EXPECT_EQ(CX_FN(lib, AD_Gain_Control)(0, 1, 200.0, 1), -2911);
    EXPECT_EQ(CX_FN(lib, AD_Gain_Control)(0, 2, 1.0, 1), -2913);

    const int m35 = PlugAndOpen(0x101F, 1);
    ASSERT_EQ(CX_FN(lib, AD_Gain_Control)(1, 0, 2.0, 1), 0);  // range 2: pattern 3
    // Pattern 3 sits in bits 6 and 7, 3 << 6 = 0x00C0.
    EXPECT_EQ(sim.GetRegister(m35, 0x0420), 0x00C0);

    const int m30 = PlugAndOpen(0x101D, 1);
    sim.ClearJournal(m30);
    // A last argument of 0 asks for automatic ranging. It takes a single write with no commit, and
    // the end of this test reads the result back for the same channel 5.
    ASSERT_EQ(CX_FN(lib, AD_Gain_Control)(2, 5, 1.0, 0), 0);
    EXPECT_EQ(sim.RegisterWrites(m30), (Texts{"0410=0012"}));

    const int m26 = PlugAndOpen(0x00F1);
    ASSERT_EQ(CX_FN(lib, AD_Gain_Control)(3, 0, 10.0, 1), 0);  // 5 < 10 <= 16: range 1
    EXPECT_EQ(sim.GetRegister(m26, 0x0401), 0x1000);
    PlugAndOpen(0x1004);
    EXPECT_EQ(CX_FN(lib, AD_Gain_Control)(4, 0, 1.0, 1), -2912);
    // A model without input gain answers 0 here, so only the -3 tells that there is no range.
    EXPECT_EQ(CX_FN(lib, Get_AI_Auto_Gain)(4, 0, &range), 0);
    EXPECT_EQ(range, -3);

    // Automatic gain: the range the conversion applied, as its bound.
    sim.SetStreamFormat(m30, 8, 8);
    for (int c = 0; c < 8; ++c) sim.SetRegister(m30, static_cast<unsigned short>(0x0420 + c), 0x0002);
    sim.SetInputRange(m30, 5, 2);
    ASSERT_EQ(CX_FN(lib, Create_AI_Channel)(2), 0);
    ASSERT_EQ(DaqTiming(2, 0, 48000.0, 64).rc, 0);
    ASSERT_EQ(CX_FN(lib, StartAI)(2), 0);
    std::vector<std::vector<double>> rows(8, std::vector<double>(64));
    std::vector<double*> pointers;
    for (auto& r : rows) pointers.push_back(r.data());
    // The applied range is learned while converting a block, so the getter is asked after this
    // read. The unit reports range 2, which comes back as the bound 3.
    ASSERT_EQ(CX_FN(lib, ReadDoubleData)(2, 64, 0, pointers.data(), 5.0), 0);
    CX_FN(lib, StopAI)(2);
    ASSERT_EQ(CX_FN(lib, Get_AI_Auto_Gain)(2, 5, &range), 0);
    EXPECT_EQ(range, 3);
}

TEST_F(GainTest, ALevelChangedWhileTheOutputStreamsChangesTheWordsThatFollow)
{
    const int unit = Model16(1, false, 0);
    PutDouble(sim, unit, B + 8 * (12 + 7), 1.5e9);  // range 7 of channel 0
    ASSERT_EQ(DaqTiming(0, 1, 48000.0, 64).rc, 0);
    sim.ClearRecording(unit);
    std::vector<double> a(64, 0.5), b(64, 0.5);
    double* rows[2] = {a.data(), b.data()};
    ASSERT_EQ(CX_FN(lib, StartAO)(0), 0);
    for (int n = 0; n < 3; ++n) ASSERT_EQ(CX_FN(lib, WriteDoubleData)(0, 0, rows, 2, 64, 5.0), 0);
    // The stream is neither stopped nor timed again, so the new coefficient has to be picked up by
    // the running output.
    ASSERT_EQ(CX_FN(lib, DA_Gain_Control)(0, 0, 1.0), 0);
    for (int n = 0; n < 3; ++n) ASSERT_EQ(CX_FN(lib, WriteDoubleData)(0, 0, rows, 2, 64, 5.0), 0);
    ASSERT_EQ(CX_FN(lib, WaitAODone)(0, 5.0), 0);
    CX_FN(lib, StopAO)(0);
    const std::vector<double> got = sim.Recording(unit, 0);
    // Six blocks of 64 make 384 words, none lost or doubled by the change. Just the first and last
    // are compared, which leaves open where the switch falls.
    ASSERT_EQ(got.size(), 6u * 64);
    // Before a level is chosen the conversion uses this factor. Half of it is 710784448.18, which
    // is truncated and not rounded.
    EXPECT_EQ(got.front(), std::trunc(0.5 * 1421568896.357501));
    EXPECT_EQ(got.back(), std::trunc(0.5 * 1.5e9));
}

TEST_F(GainTest, AFixedInputRangeChangesTheConversion)
{
    const int m30 = PlugAndOpen(0x101D, 1);
    sim.SetStreamFormat(m30, 8, 8);
    for (int c = 0; c < 8; ++c) sim.SetRegister(m30, static_cast<unsigned short>(0x0420 + c), 0x0002);
    PutDouble(sim, m30, B + 8 * (4 + 6), 1000.0);  // index of range 4, channel 1
    PutDouble(sim, m30, B + 8 * (1 + 6), 4000.0);  // index of range 1, channel 1
    sim.SetInputRange(m30, 1, 4);                  // what the unit reports
    sim.SetInputSource(m30, 1, CXSIM_SOURCE_CONSTANT, 400000, 0);
    ASSERT_EQ(CX_FN(lib, Create_AI_Channel)(0), 0);
    auto read = [&] {
        // Timing and starting are repeated on each call, so the second reading runs through a
        // fresh start after the range was fixed.
        EXPECT_EQ(DaqTiming(0, 0, 48000.0, 64).rc, 0);
        EXPECT_EQ(CX_FN(lib, StartAI)(0), 0);
        std::vector<std::vector<double>> rows(8, std::vector<double>(64));
        std::vector<double*> pointers;
        for (auto& r : rows) pointers.push_back(r.data());
        EXPECT_EQ(CX_FN(lib, ReadDoubleData)(0, 64, 0, pointers.data(), 5.0), 0);
        CX_FN(lib, StopAI)(0);
        return rows[1][0];
    };
    // Range 4 as reported by the unit gives 0.4.
    EXPECT_DOUBLE_EQ(read(), 400000 / 1000.0 / 1000);
    // Range 1 of models 27, 30, 31 (0.314 <= 0.5 < 1.13) overrides the unit's.
    ASSERT_EQ(CX_FN(lib, AD_Gain_Control)(0, 1, 0.5, 1), 0);
    // The unit still reports range 4, but the fixed range 1 now picks the coefficient 4000 and the
    // result is 0.1.
    EXPECT_DOUBLE_EQ(read(), 400000 / 4000.0 / 1000);
}

}  // namespace
}  // namespace calderix::test
