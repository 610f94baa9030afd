// The PLL searches and register encodings, linked in.

#include "core/pll.h"

#include <gtest/gtest.h>

namespace calderix::test {
namespace {

// Checks the PLL divider searches against known solutions, and the functions that turn a divider
// pair into register words. Each search case gives a target rate, a reference in MHz and a mode,
// and the test compares every field of the solution.
struct SearchCase {
    double targetHz;
    double reference;
    int mode;
    PllSolution expected;
};

TEST(PllSearch, FindsTheKnownPairsForCommonRates)
{
    // The fields fit reference * M1/D1 * M2/D2 / logicDivider, divided by 256 for a sample rate.
    // For 8000: 24.576 MHz * 17/3 * 3/102 = 4.096 MHz, / 2 = 2.048 MHz, / 256 = 8000. With
    // kMasterClockMode the target is the clock itself, so 12288000 is not divided by 256.
    const SearchCase cases[] = {
        {48000, 24.576, 0, {1, 17, 3, 3, 34, 1, 48000}},
        {44100, 24.576, 0, {1, 21, 4, 7, 80, 1, 44100}},
        {8000, 24.576, 0, {1, 17, 3, 3, 102, 2, 8000}},
        {96000, 24.576, 0, {0, 17, 3, 3, 17, 1, 96000}},
        {12288000, 24.576, kMasterClockMode, {0, 17, 3, 3, 34, 1, 12288000}},
    };
    for (const SearchCase& c : cases) {
        const PllSolution s = CalM_D(c.targetHz, c.reference, kPllTolerancePercent, c.mode);
        EXPECT_EQ(s.singleSpeed, c.expected.singleSpeed) << c.targetHz;
        EXPECT_EQ(s.M1, c.expected.M1) << c.targetHz;
        EXPECT_EQ(s.D1, c.expected.D1) << c.targetHz;
        EXPECT_EQ(s.M2, c.expected.M2) << c.targetHz;
        EXPECT_EQ(s.D2, c.expected.D2) << c.targetHz;
        EXPECT_EQ(s.logicDivider, c.expected.logicDivider) << c.targetHz;
        EXPECT_NEAR(s.actualHz, c.expected.actualHz, 1e-6 * c.expected.actualHz) << c.targetHz;
    }
}

TEST(PllSearch, The25MHzReferenceStopsUnderTheTolerance)
{
    // No exact match is expected: 25 MHz * 38/49 * 45/71 / 256 is about 48000.054 Hz.
    const PllSolution s = CalM_D(48000, 25.0, kPllTolerancePercent, 0);
    EXPECT_EQ(s.M1, 38);
    EXPECT_EQ(s.D1, 49);
    EXPECT_EQ(s.M2, 45);
    EXPECT_EQ(s.D2, 71);
    EXPECT_EQ(s.logicDivider, 1);
    EXPECT_NEAR(s.actualHz, 48000.054, 0.001);
}

TEST(PllSearch, NoPairGivesZerosAndTheModel17SearchWritesOnlyASolution)
{
    EXPECT_FALSE(CalM_D(0, 24.576, kPllTolerancePercent, 0).Found());
    EXPECT_FALSE(CalM_D(-48000, 24.576, kPllTolerancePercent, 0).Found());

    PllSolution s;
    // 24.576 MHz * 25/7 * 18/79 is about 19998553 Hz, some 0.0072 percent below the target.
    ASSERT_TRUE(Zavrin_CalDouble_M_D(20000000, 24.576, 0.01, s));
    EXPECT_EQ(s.M1, 25);
    EXPECT_EQ(s.D1, 7);
    EXPECT_EQ(s.M2, 18);
    EXPECT_EQ(s.D2, 79);
    EXPECT_EQ(s.logicDivider, 1);
    EXPECT_NEAR(s.actualHz, 19998553, 1);

    // Filled with distinct values so that a failed search that still wrote to its output would be
    // noticed.
    PllSolution untouched{1, 2, 3, 4, 5, 6, 7.0};
    EXPECT_FALSE(Zavrin_CalDouble_M_D(5e9, 24.576, 0.01, untouched));
    EXPECT_EQ(untouched.M1, 2);
    EXPECT_EQ(untouched.actualHz, 7.0);
}

TEST(PllWords, TheSixWordLayoutOfD3M17)
{
    // Both numbers are odd, so they split into unequal halves: 3 into 1 and 2, 17 into 8 and 9.
    // Every expected value has bits only inside its mask.
    const auto words = BuildPllWords(3, 17);
    // H(D) = 1, L(D) = 2, E(D) = 1; H(M) = 8, L(M) = 9, E(M) = 1.
    const PllRegisterWord expected[6] = {
        {0x06, 0x0004, 0x0004}, {0x0B, 0x8200, 0x0000}, {0x0D, 0x0070, 0x0000},
        {0x0F, 0xEE04, 0x2204}, {0x10, 0x7FE0, 0x0220}, {0x11, 0x000B, 0x0008},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(words[i].address, expected[i].address) << i;
        EXPECT_EQ(words[i].mask, expected[i].mask) << i;
        EXPECT_EQ(words[i].value, expected[i].value) << i;
    }
    // Here the halves share a word, the larger in the low bits and the smaller shifted up by 6: 2
    // | 1 << 6 is 0x42 and 9 | 8 << 6 is 0x209.
    const auto linear = BuildPllWordsLinear(3, 17);
    EXPECT_EQ(linear[0].value, 0xFFFF);
    EXPECT_EQ(linear[1].value, 2 | 1 << 6);
    EXPECT_EQ(linear[2].value, 0x80);
    EXPECT_EQ(linear[3].value, 9 | 8 << 6);
    EXPECT_EQ(linear[4].value, 0x80);
}

TEST(PllWords, BitArrayToWordPacksFlagIIntoBitI)
{
    uint8_t flags[16] = {};
    flags[0] = 1;
    flags[15] = 7;  // any non-zero flag
    EXPECT_EQ(BitArrayToWord(flags), 0x8001);
    uint8_t back[16];
    WordToBitArray(0xA005, back);
    EXPECT_EQ(BitArrayToWord(back), 0xA005);
}

}  // namespace
}  // namespace calderix::test
