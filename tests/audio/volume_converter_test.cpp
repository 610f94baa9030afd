/*
 * Checks conversion of levels between peak volts, RMS volts, dBV and dBFS for single values, for
 * arrays and for a table of all four units. A data-driven test builds a converter per case, passes
 * the unit names as text and compares the result exactly or within a tolerance. The later tests
 * reuse one converter while its reference changes, then call the unit classes directly. Expected
 * values assume a sine, so peak is RMS times the square root of 2. The converter answers minus
 * infinity for an unknown unit or an unusable result, while the unit classes pass such results
 * through.
 */
#include "common/audio/audio_volume_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tessara;

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
// Only ever an input: NaN equals nothing, itself included, so it could not serve as an expected
// value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(AudioVolumeConverter, Conversions)
{
    // The reference is the peak level that reads as 0 dBFS, so it matters only when one side of
    // the conversion is dBFS. A tolerance of 0 demands the exact value.
    struct Case {
        double reference;
        double value;
        const char* from;
        const char* to;
        double expected;
        double tolerance;
    };
    // One level traced through the units: -20 dBV is 10^(-20/20) = 0.1 Vrms, which is 0.1414
    // Vpeak, which is 20 log10(0.1414) = -16.9897 dBFS at reference 1. At reference 2 the same
    // level reads 6.0206 dB lower. Negative volts stay negative in a linear unit but have no
    // logarithm, so they become minus infinity in decibels.
    const Case cases[] = {
        {1.0, 1.0, "vpeak", "vrms", 0.70710678, 1e-8},
        {1.0, 1.0, "vpeak", "dbv", -3.0103, 1e-4},
        {1.0, 1.0, "vpeak", "dbfs", 0.0, 0.0},
        {1.0, 1.0, "vpeak", "vpeak", 1.0, 0.0},
        {1.0, -20, "dbv", "vrms", 0.1, 1e-15},
        {1.0, -20, "dbv", "vpeak", 0.14142136, 1e-8},
        {1.0, -20, "dbv", "dbfs", -16.9897, 1e-4},
        {1.0, -6, "dbfs", "vpeak", 0.50118723, 1e-8},
        {1.0, -6, "dbfs", "vrms", 0.35439289, 1e-8},
        {1.0, -6, "dbfs", "dbv", -9.0103, 1e-4},
        {1.0, 0.5, "vrms", "vpeak", 0.70710678, 1e-8},
        {1.0, 0.5, "vrms", "dbv", -6.0206, 1e-4},
        {1.0, 0.5, "vrms", "dbfs", -3.0103, 1e-4},
        {1.0, 0.0, "vpeak", "dbv", -kInf, 0.0},
        {1.0, 0.0, "vpeak", "dbfs", -kInf, 0.0},
        {1.0, 0.0, "vrms", "vpeak", 0.0, 0.0},
        {1.0, 0.0, "vrms", "dbfs", -kInf, 0.0},
        {1.0, -0.1, "vpeak", "vrms", -0.070710678, 1e-9},
        {1.0, -0.1, "vpeak", "dbv", -kInf, 0.0},
        {1.0, -0.1, "vrms", "dbv", -kInf, 0.0},
        {1.0, -kInf, "dbv", "vpeak", 0.0, 0.0},
        {1.0, -kInf, "dbv", "vrms", 0.0, 0.0},
        {1.0, -kInf, "dbv", "dbfs", -kInf, 0.0},
        {1.0, kInf, "dbfs", "vpeak", 0.0, 0.0},  // not finite in: 0
        {1.0, -kInf, "dbfs", "dbv", -kInf, 0.0},
        {1.0, 7000, "dbv", "vrms", -kInf, 0.0},  // 10^350 overflows
        {1.0, 7000, "dbfs", "dbv", -kInf, 0.0},
        {1.0, kNaN, "vpeak", "vrms", -kInf, 0.0},  // a result that is not a number
        {1.0, kInf, "vrms", "vrms", -kInf, 0.0},
        {2.0, 2.0, "vpeak", "dbfs", 0.0, 0.0},
        {2.0, 1.0, "vpeak", "dbfs", -6.0206, 1e-4},
        {2.0, 1.0, "vpeak", "dbv", -3.0103, 1e-4},
        {2.0, 0.0, "dbfs", "vpeak", 2.0, 0.0},
        {2.0, 0.0, "dbfs", "dbv", 20 * std::log10(std::sqrt(2.0)), 1e-12},
        {2.0, -20, "dbv", "dbfs", -16.9897 - 6.0206, 1e-4},
        {0.0, 1.0, "vpeak", "dbfs", -kInf, 0.0},  // a reference of 0
        {1.0, 1.0, "VPEAK", "Vrms", 0.70710678, 1e-8},
        {1.0, -20, "dBV", "VRMS", 0.1, 1e-15},
        {1.0, 1.0, "invalid", "vrms", -kInf, 0.0},
        {1.0, 1.0, "vpeak", "invalid", -kInf, 0.0},
        {1.0, 1.0, "", "vrms", -kInf, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " " + c.from + " -> " + c.to + " ref " + std::to_string(c.reference));
        const AudioVolumeConverter converter(c.reference);
        const double got =
            converter.convert_single_value(c.value, QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        // Subtracting equal infinities gives NaN, which no tolerance can judge. Exact comparison
        // handles them and checks the sign as well.
        if (std::isinf(c.expected)) {
            EXPECT_EQ(got, c.expected);
        } else {
            EXPECT_NEAR(got, c.expected, c.tolerance);
        }
    }
}

TEST(AudioVolumeConverter, ArraysAndTheConversionMatrix)
{
    AudioVolumeConverter converter;
    EXPECT_EQ(converter.reference_level, 1.0);
    // Values fill row by row: channel 0 holds 1.0, 0.0, -0.1 and channel 1 holds 2.0, 0.5, NaN.
    // One unusable sample must turn only its own cell into minus infinity.
    const SampleMatrix levels(2, 3, std::vector<double>{1.0, 0.0, -0.1, 2.0, 0.5, kNaN});
    const SampleMatrix db = converter.convert_array(levels, "Vpeak", "DBFS");
    ASSERT_EQ(db.channels(), 2u);
    ASSERT_EQ(db.samples(), 3u);
    EXPECT_EQ(db.at(0, 0), 0.0);
    EXPECT_EQ(db.at(0, 1), -kInf);
    EXPECT_EQ(db.at(0, 2), -kInf);
    EXPECT_NEAR(db.at(1, 0), 6.0206, 1e-4);
    EXPECT_NEAR(db.at(1, 1), -6.0206, 1e-4);
    EXPECT_EQ(db.at(1, 2), -kInf);
    // An unknown unit on either side fills the whole result, but the 2 by 3 shape stays.
    EXPECT_EQ(converter.convert_array(levels, "vpeak", "volts"), SampleMatrix(2, 3, -kInf));
    EXPECT_EQ(converter.convert_array(levels, "x", "vrms"), SampleMatrix(2, 3, -kInf));

    converter.reference_level = 2.0;  // takes effect at once
    const auto table = converter.get_conversion_matrix(1.0, "VPEAK");
    // The order of the entries and their lower-case names are part of what is checked, even though
    // the source unit was passed in capitals.
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].first, "vpeak");
    EXPECT_EQ(table[1].first, "vrms");
    EXPECT_EQ(table[2].first, "dbv");
    EXPECT_EQ(table[3].first, "dbfs");
    EXPECT_EQ(table[0].second, 1.0);
    EXPECT_NEAR(table[1].second, 0.70710678, 1e-8);
    EXPECT_NEAR(table[2].second, -3.0103, 1e-4);
    // The only entry that the new reference moves: 20 log10(1 / 2) = -6.0206, where reference 1
    // would give 0.
    EXPECT_NEAR(table[3].second, -6.0206, 1e-4);
    for (const auto& [unit, value] : converter.get_conversion_matrix(1.0, "nope")) {
        EXPECT_EQ(value, -kInf) << unit.toStdString();
    }
}

TEST(VolumeState, NamesAndDirectUse)
{
    const VpeakState vpeak;
    const VrmsState vrms;
    const DbvState dbv;
    const DbfsState dbfs;
    EXPECT_EQ(vpeak.get_state_name(), "Vpeak");
    EXPECT_EQ(vrms.get_state_name(), "Vrms");
    EXPECT_EQ(dbv.get_state_name(), "dBV");
    EXPECT_EQ(dbfs.get_state_name(), "dBFS");
    // The states themselves leave non-finite results as they are.
    EXPECT_TRUE(std::isinf(dbv.to_vrms(7000)));
    // The reference is passed with the call here: 10^(-6/20) = 0.50118723 of full scale, times
    // 2.0.
    EXPECT_NEAR(dbfs.to_vpeak(-6, 2.0), 2 * 0.50118723, 1e-8);
    EXPECT_EQ(vpeak.to_dbfs(0.0), -kInf);
}
