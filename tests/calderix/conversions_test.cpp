// The conversions of both directions, model by model, as the simulated
// unit decodes and encodes the words: each case streams one short block.

#include <cmath>
#include <string>
#include <vector>

#include "support/memory_builder.h"
#include "support/sim_library.h"

namespace calderix::test {
namespace {

class ConversionsTest : public SimLibraryTest {
protected:
    // Streams one block out (row layout unless `layout` is 1) and returns
    // what the unit received on each of its `width` channels.
    std::vector<std::vector<double>> PlayBlock(int unit, int id, int width, std::vector<std::vector<double>> rows,
                                               int layout = 0)
    {
        EXPECT_EQ(CX_FN(lib, Create_AO_Channel)(id), 0);
        const int n = layout == 1 ? static_cast<int>((rows[0].size() - 1) / 2) : static_cast<int>(rows[0].size());
        EXPECT_EQ(DaqTiming(id, 1, 48000.0, n).rc, 0);
        sim.ClearRecording(unit);
        EXPECT_EQ(CX_FN(lib, StartAO)(id), 0);
        std::vector<double*> pointers;
        for (auto& r : rows) pointers.push_back(r.data());
        EXPECT_EQ(CX_FN(lib, WriteDoubleData)(id, layout, pointers.data(),
                                              layout == 1 ? 2 : static_cast<int>(rows.size()), n, 5.0),
                  0);
        EXPECT_EQ(CX_FN(lib, WaitAODone)(id, 5.0), 0);
        CX_FN(lib, StopAO)(id);
        std::vector<std::vector<double>> got;
        for (int k = 0; k < width; ++k) got.push_back(sim.Recording(unit, k));
        return got;
    }

    // Streams one block in and returns the caller's rows; the read gives
    // `result`.
    std::vector<std::vector<double>> RecordBlock(int id, int width, int n, int result = 0)
    {
        EXPECT_EQ(CX_FN(lib, Create_AI_Channel)(id), 0);
        EXPECT_EQ(DaqTiming(id, 0, 48000.0, n).rc, 0);
        EXPECT_EQ(CX_FN(lib, StartAI)(id), 0);
        std::vector<std::vector<double>> rows(static_cast<std::size_t>(width), std::vector<double>(n, -99.0));
        std::vector<double*> pointers;
        for (auto& r : rows) pointers.push_back(r.data());
        EXPECT_EQ(CX_FN(lib, ReadDoubleData)(id, n, 0, pointers.data(), 5.0), result);
        CX_FN(lib, StopAI)(id);
        return rows;
    }
};

TEST_F(ConversionsTest, OutputWordsByModel)
{
    // Model 29: full scale 2^23 - 1, truncated toward zero.
    const int m29 = PlugAndOpen(0x4617);
    auto got = PlayBlock(m29, 0, 2, {std::vector<double>(64, 1.0), std::vector<double>(64, -0.5e-7)});
    EXPECT_EQ(got[0][0], 8388607);
    EXPECT_EQ(got[1][0], 0);

    // Model 26: 16-bit words, saturated (40000 gives 32767); NaN gives 0.
    const int m26 = PlugAndOpen(0x00F1);
    sim.SetStreamFormat(m26, 2, 8);
    const double c26 = 2508968.141593;
    got = PlayBlock(m26, 1, 2, {std::vector<double>(128, 40000 / c26), std::vector<double>(128, std::nan(""))});
    EXPECT_EQ(got[0][0], 32767);
    EXPECT_EQ(got[1][0], 0);

    // The general rule, saturated to 32 bits.
    const int m3 = PlugAndOpen(0x1007);
    const double c3 = 493259756.303272;
    got = PlayBlock(m3, 2, 2, {std::vector<double>(64, 0.5), std::vector<double>(64, -10.0)});
    EXPECT_EQ(got[0][0], std::trunc(0.5 * c3));
    EXPECT_EQ(got[1][0], -2147483648.0);

    // Model 17: 2^(B - 1) - 1 with the output bit depth.
    const int m17 = PlugAndOpen(0x100A);
    ASSERT_EQ(CX_FN(lib, Set_AO_Lane_Info)(3, 1, 2), 0);
    ASSERT_EQ(CX_FN(lib, Set_Bit_Depth)(3, 1, 24), 0);
    sim.SetRegister(m17, 0x0121, 23);  // read back by the creation
    got = PlayBlock(m17, 3, 2, {std::vector<double>(64, 0.5), std::vector<double>(64, -1.0)});
    EXPECT_EQ(got[0][0], 4194303);
    EXPECT_EQ(got[1][0], -8388607);
}

TEST_F(ConversionsTest, OutputLayoutsAndChannelCounts)
{
    // Two caller channels on a four-channel frame: the others carry 0; a
    // fifth caller channel is ignored.
    const int m2 = PlugAndOpen(0x0082);
    sim.SetStreamFormat(m2, 4, 4);
    const double c = 2508968.141593;
    auto got = PlayBlock(m2, 0, 4, {std::vector<double>(32, 1.0), std::vector<double>(32, 2.0)});
    EXPECT_EQ(got[0][0], std::trunc(c));
    EXPECT_EQ(got[1][0], std::trunc(2 * c));
    EXPECT_EQ(got[2][0], 0);
    EXPECT_EQ(got[3][0], 0);
    got = PlayBlock(m2, 0, 4,
                    {std::vector<double>(32, 1.0), std::vector<double>(32, 1.0), std::vector<double>(32, 1.0),
                     std::vector<double>(32, 1.0), std::vector<double>(32, 9.0)});
    EXPECT_EQ(got[3][0], std::trunc(c));
    EXPECT_EQ(sim.RecordingLength(m2), 32);

    // The single array: element 0 unused, then channel 0's samples, then
    // channel 1's.
    const int m29 = PlugAndOpen(0x4617);
    std::vector<double> single(1 + 2 * 64, 0.0);
    single[0] = 7.0;
    for (int i = 0; i < 64; ++i) {
        single[1 + i] = i / 8388607.0;
        single[1 + 64 + i] = -i / 8388607.0;
    }
    got = PlayBlock(m29, 1, 2, {single}, 1);
    ASSERT_EQ(got[0].size(), 64u);
    EXPECT_EQ(got[0][5], 5);
    EXPECT_EQ(got[1][5], -5);

    // A null row array and a null row.
    double* none[2] = {nullptr, nullptr};
    EXPECT_EQ(CX_FN(lib, WriteDoubleData)(1, 0, none, 2, 64, 1.0), -2932);
    EXPECT_EQ(CX_FN(lib, WriteDoubleData)(1, 0, nullptr, 2, 64, 1.0), -2932);
    // A model without output.
    PlugAndOpen(0x00A2);  // model 5
    std::vector<double> row(64, 0.0);
    double* rows[1] = {row.data()};
    EXPECT_EQ(CX_FN(lib, WriteDoubleData)(2, 0, rows, 1, 64, 1.0), -2994);
}

TEST_F(ConversionsTest, CalibrationMustBeLoadedFirst)
{
    PlugAndOpen(0x1007);
    std::vector<double> a(64), b(64);
    double* rows[2] = {a.data(), b.data()};
    EXPECT_EQ(CX_FN(lib, WriteDoubleData)(0, 0, rows, 2, 64, 1.0), -2961);
    EXPECT_EQ(CX_FN(lib, ReadDoubleData)(0, 64, 0, rows, 1.0), -2961);
}

TEST_F(ConversionsTest, InputValuesByModel)
{
    // Model 29: w / (2^23 - 1).
    const int m29 = PlugAndOpen(0x4617);
    sim.SetInputSource(m29, 0, CXSIM_SOURCE_CONSTANT, 8388607, 0);
    sim.SetInputSource(m29, 1, CXSIM_SOURCE_CONSTANT, -8388607, 0);
    auto got = RecordBlock(0, 2, 64);
    EXPECT_EQ(got[0][0], 1.0);
    EXPECT_EQ(got[1][63], -1.0);

    // Model 1: w / c / 1000 plus the offset of a DC-coupled channel.
    const int m1 = PlugAndOpen(0x1004);
    const double c1 = -1941.787263;
    PutDouble(sim, m1, 0x1F00 + 8 * 4 + 53 + 8, 0.25);  // AI offset of channel 1
    ASSERT_EQ(CX_FN(lib, Channel_AD_DC_Enable)(1, 1, 1), 0);
    sim.SetInputSource(m1, 0, CXSIM_SOURCE_CONSTANT, 1000000, 0);
    sim.SetInputSource(m1, 1, CXSIM_SOURCE_CONSTANT, 1000000, 0);
    got = RecordBlock(1, 2, 64);
    EXPECT_DOUBLE_EQ(got[0][0], 1000000 / c1 / 1000);
    EXPECT_DOUBLE_EQ(got[1][0], 1000000 / c1 / 1000 + 0.25);

    // Model 13: odd channels come out with the opposite sign.
    const int m13 = PlugAndOpen(0x1005);
    sim.SetStreamFormat(m13, 4, 8);
    for (int k = 0; k < 8; ++k) sim.SetInputSource(m13, k, CXSIM_SOURCE_CONSTANT, 580167, 0);
    got = RecordBlock(2, 8, 64);
    EXPECT_DOUBLE_EQ(got[0][0], 1.0);
    EXPECT_DOUBLE_EQ(got[1][0], -1.0);

    // Model 26: the frame's words hold channels 6, 7, 4, 5, 2, 3, 0, 1.
    const int m26 = PlugAndOpen(0x00F1);
    sim.SetStreamFormat(m26, 2, 8);
    for (int k = 0; k < 8; ++k) sim.SetInputSource(m26, k, CXSIM_SOURCE_CONSTANT, 100 * (k + 1), 0);
    got = RecordBlock(3, 8, 32);
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ(got[static_cast<std::size_t>(k)][0], 100 * (k + 1) / 5743.9 / 1000) << k;
}

TEST_F(ConversionsTest, RangedInputsTakeTheirCoefficientByRangeAndTerminal)
{
    // Model 30 on a later board: 8 inputs; the unit sends range 4 on
    // channel 1.
    const int m30 = PlugAndOpen(0x101D, 1);
    sim.SetStreamFormat(m30, 8, 8);
    PutDouble(sim, m30, 0x1F00 + 8 * 10, 1000.0);  // index 4 + 6
    PutDouble(sim, m30, 0x1F00 + 8 * 58, 2000.0);  // index 4 + 6 + 48
    for (int c = 0; c < 8; ++c) sim.SetRegister(m30, static_cast<unsigned short>(0x0420 + c), 0x0002);
    sim.SetInputRange(m30, 1, 4);
    sim.SetInputSource(m30, 1, CXSIM_SOURCE_CONSTANT, 500000, 0);
    auto got = RecordBlock(0, 8, 64);
    EXPECT_DOUBLE_EQ(got[1][0], 500000 / 1000.0 / 1000);
    // Differential terminals move the index by 48.
    ASSERT_EQ(CX_FN(lib, Set_Terminal_Config)(0, 0, 3), 0);
    got = RecordBlock(0, 8, 64);
    EXPECT_DOUBLE_EQ(got[1][0], 500000 / 2000.0 / 1000);
    // A range with no entry in the table is an error; the input reads 0.0.
    sim.SetInputRange(m30, 1, 200);
    got = RecordBlock(0, 8, 64, -2931);
    EXPECT_EQ(got[1][0], 0.0);
}

}  // namespace
}  // namespace calderix::test
