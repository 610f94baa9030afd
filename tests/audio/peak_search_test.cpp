#include "common/audio/peak_search.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using tessara::lowest_spectral_peak;

namespace {

/// The definition, bin by bin.
std::size_t by_definition(const std::vector<double>& m, std::size_t lo, std::size_t hi, std::size_t reach,
                          double cutoff)
{
    for (std::size_t i = lo; i < hi; ++i) {
        if (!(m[i] > cutoff)) {
            continue;
        }
        bool peak = true;
        const std::size_t from = std::max(lo, i >= reach ? i - reach : 0);
        for (std::size_t j = from; j < std::min(hi, i + reach); ++j) {
            peak = peak && !(m[j] > m[i]);
        }
        if (peak) {
            return i;
        }
    }
    return hi;
}

}  // namespace

TEST(SpectralPeak, NeighbourhoodAsDefined)
{
    //                         0  1  2  3  4  5  6  7  8  9
    const std::vector<double> m{0, 5, 5, 1, 9, 2, 2, 8, 8, 3};
    // Equal neighbours do not disqualify: bin 1 ties with bin 2.
    EXPECT_EQ(lowest_spectral_peak(m.data(), 1, 10, 1, 0.0), 1u);
    // Reach 3 from bin 1 covers bins 0..3 only (below includes i - R, above stops before i + R).
    EXPECT_EQ(lowest_spectral_peak(m.data(), 1, 10, 3, 0.0), 1u);
    EXPECT_EQ(lowest_spectral_peak(m.data(), 1, 10, 4, 0.0), 4u);
    // Above the cutoff only.
    EXPECT_EQ(lowest_spectral_peak(m.data(), 1, 10, 2, 5.0), 4u);
    EXPECT_EQ(lowest_spectral_peak(m.data(), 5, 10, 2, 5.0), 7u);
    // The band bounds the neighbourhood: bin 7 beside 4 is outside [5, 10).
    EXPECT_EQ(lowest_spectral_peak(m.data(), 5, 10, 9, 0.0), 7u);
    EXPECT_EQ(lowest_spectral_peak(m.data(), 1, 10, 9, 9.0), 10u);  // none above 9
    EXPECT_EQ(lowest_spectral_peak(m.data(), 3, 3, 2, 0.0), 3u);    // empty band
}

TEST(SpectralPeak, AgreesWithTheDefinitionOnRandomSpectra)
{
    std::mt19937 engine(5);
    std::uniform_int_distribution<int> level(0, 6);  // few levels: many ties
    for (int trial = 0; trial < 400; ++trial) {
        std::vector<double> m(200);
        for (double& v : m) {
            v = level(engine);
        }
        const std::size_t lo = engine() % 50;
        const std::size_t hi = lo + engine() % 150;
        const std::size_t reach = 2 + engine() % 30;
        const double cutoff = engine() % 7;
        ASSERT_EQ(lowest_spectral_peak(m.data(), lo, hi, reach, cutoff), by_definition(m, lo, hi, reach, cutoff))
            << trial;
    }
}
