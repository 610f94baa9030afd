/*
 * Pins the text that str gives for doubles, integers and booleans, which is the text Python prints
 * for them.
 */
#include "utils/py_format.h"

#include <gtest/gtest.h>

#include <limits>

using tessara::py::str;

TEST(PyFormat, FloatsPrintInShortestRoundTripFormWithADecimal)
{
    // Exponents begin at 1e16 and below 0.0001: 9999999999999998.0 stays written out while 1e16
    // gives 1e+16, and 0.00001 gives 1e-05 with two exponent digits.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {24000.0, "24000.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {44100.0, "44100.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {-2.25, "-2.25"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456789.125, "123456789.125"},
        {1e100, "1e+100"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        // Comparing text keeps 0.0 and -0.0 apart and lets NaN be checked, though it equals
        // nothing as a number.
        EXPECT_EQ(str(c.value).toStdString(), c.text) << c.text;
    }
}

TEST(PyFormat, IntegersAndBooleans)
{
    EXPECT_EQ(str(48000).toStdString(), "48000");
    EXPECT_EQ(str(-1).toStdString(), "-1");
    EXPECT_EQ(str(static_cast<unsigned long long>(18446744073709551615ULL)).toStdString(), "18446744073709551615");
    EXPECT_EQ(str(true).toStdString(), "True");
    EXPECT_EQ(str(false).toStdString(), "False");
}
