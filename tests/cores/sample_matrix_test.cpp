/*
 * Checks that SampleMatrix stores its channels one after another in a single block and shares that
 * block between copies until one is written to.
 */
#include "cores/sample_matrix.h"

#include <gtest/gtest.h>

using tessara::SampleMatrix;

TEST(SampleMatrix, RowsAreContiguousAndCopiesDetachOnWrite)
{
    SampleMatrix a(2, 3);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t s = 0; s < 3; ++s) a.at(c, s) = static_cast<double>(c * 10 + s);
    EXPECT_EQ(a.row(1) - a.row(0), 3);
    // Index 4 is channel 1, sample 1: 1 * 3 + 1, holding 1 * 10 + 1 = 11.
    EXPECT_EQ(std::as_const(a).data()[4], 11.0);

    const SampleMatrix b = a;  // shares
    EXPECT_TRUE(a.is_shared());
    EXPECT_EQ(b.row(0), std::as_const(a).row(0));
    a.at(0, 0) = 99;  // detaches a
    EXPECT_EQ(b.at(0, 0), 0.0);
    EXPECT_EQ(a.at(0, 0), 99.0);
    EXPECT_FALSE(b.is_shared());

    const auto rows = b.row_pointers();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][2], 12.0);
    // Only samples 1 and 2 exist from there on, so the 5 is cut to the row's end.
    EXPECT_EQ(b.slice_samples(1, 5), SampleMatrix(2, 2, std::vector<double>{1, 2, 11, 12}));
    EXPECT_EQ(b.slice_channels(1, 1), SampleMatrix(1, 3, std::vector<double>{10, 11, 12}));
    EXPECT_THROW(SampleMatrix(2, 2, std::vector<double>{1, 2, 3}), std::invalid_argument);
    EXPECT_TRUE(SampleMatrix().empty());
}
