/*
 * Checks the reduction of a long row of samples to a few points per pixel column, first on plain
 * arrays and then through a shown time chart. The direct tests compare returned keys and values
 * with the source row. The chart test hands in a buffer, runs the timer step by hand and replots,
 * then changes the x range and replots again, since the curve is refilled for the range in view.
 */
#include "chart_test_support.h"
#include "components/column_thinning.h"

#include <gtest/gtest.h>

#include <QTest>

#include "qtry_gtest.h"
#include <cmath>
#include <limits>

using namespace tessara;
using namespace tessara::test;

namespace {

// As an end of the visible range, NaN sets no limit on that side.
constexpr double kWhole = std::numeric_limits<double>::quiet_NaN();

std::vector<double> keys_of(const ThinnedCurve& t)
{
    std::vector<double> out;
    for (const QCPGraphData& p : t.points) {
        out.push_back(p.key);
    }
    return out;
}

}  // namespace

TEST(ColumnThinningTest, FewSamplesPassWhole)
{
    const std::vector<double> row = {1, 2, 3, 4, 5, 6};
    // Six samples fit into two points for each of three columns, so nothing is thinned; at 2 Hz
    // the keys are k / 2.
    const ThinnedCurve all = thin_to_columns(row.data(), row.size(), 2.0, kWhole, kWhole, 3);
    EXPECT_FALSE(all.dense);
    EXPECT_EQ(keys_of(all), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5}));
    // A visible range keeps one sample beyond each end.
    const ThinnedCurve part = thin_to_columns(row.data(), row.size(), 2.0, 1.0, 1.5, 3);
    EXPECT_EQ(keys_of(part), (std::vector<double>{0.5, 1, 1.5, 2}));
    // Nothing visible, and an empty row.
    EXPECT_TRUE(thin_to_columns(row.data(), row.size(), 2.0, 10, 20, 3).points.isEmpty());
    EXPECT_TRUE(thin_to_columns(row.data(), row.size(), 2.0, -20, -10, 3).points.isEmpty());
    EXPECT_TRUE(thin_to_columns(row.data(), 0, 2.0, kWhole, kWhole, 3).points.isEmpty());
}

TEST(ColumnThinningTest, DenseRowsKeepEveryColumnsExtremesInTimeOrder)
{
    const std::size_t n = 100000;
    std::vector<double> row(n);
    for (std::size_t k = 0; k < n; ++k) {
        row[k] = std::sin(0.39 * static_cast<double>(k));
    }
    row[54321] = 7.5;  // one spike
    row[12345] = -3.0;
    const int columns = 500;
    const ThinnedCurve t = thin_to_columns(row.data(), n, 1000.0, kWhole, kWhole, columns);
    EXPECT_TRUE(t.dense);
    // Each column gives its lowest and highest sample, with room for two more points at the ends.
    EXPECT_LE(t.points.size(), 2 * columns + 2);
    EXPECT_GE(t.points.size(), 2 * columns);
    double top = -1e9, bottom = 1e9;
    for (qsizetype i = 0; i < t.points.size(); ++i) {
        top = std::max(top, t.points[i].value);
        bottom = std::min(bottom, t.points[i].value);
        if (i > 0) {
            ASSERT_LT(t.points[i - 1].key, t.points[i].key);
        }
        // Every point is a sample at its own time.
        const auto k = static_cast<std::size_t>(std::llround(t.points[i].key * 1000.0));
        // The key is k / 1000 in floating point, so the product may miss a whole number slightly;
        // rounding restores the index.
        ASSERT_EQ(t.points[i].value, row[k]);
    }
    EXPECT_EQ(top, 7.5);
    EXPECT_EQ(bottom, -3.0);
    EXPECT_EQ(t.points.front().key, 0.0);
    EXPECT_EQ(t.points.back().key, (n - 1) / 1000.0);

    // Zoomed in to 100 samples: they come whole.
    const ThinnedCurve zoomed = thin_to_columns(row.data(), n, 1000.0, 54.3, 54.4, columns);
    EXPECT_FALSE(zoomed.dense);
    // Samples 54300 to 54400 are 101, plus one beyond each end.
    EXPECT_EQ(zoomed.points.size(), 103);
}

TEST(ColumnThinningTest, ChartThinsLongBuffersAndThinsAgainOnZoom)
{
    TickableTimeChart chart;
    chart.resize(800, 600);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    chart.set_sample_rate(100000);
    SampleMatrix m(2, 1000000);
    m.at(1, 777777) = 9.0;
    chart.set_data(m);
    chart._process_pending_data();
    chart.plot()->replot();
    QCPGraph* curve = chart.curves()[1];
    EXPECT_LE(curve->data()->size(), 2 * chart.plot()->width() + 2);
    EXPECT_EQ(chart.plot()->yAxis->range().upper, 9.0);  // the fit saw the spike
    EXPECT_EQ(curve->data()->at(0)->key, 0.0);
    EXPECT_DOUBLE_EQ((curve->data()->constEnd() - 1)->key, 9.99999);

    // Zoomed in to a millisecond around the spike: its samples come whole.
    QTRY_VERIFY(!chart.is_auto_range());
    // The range is set once the automatic fit has ended, as a late widening would replace it. It
    // spans samples 777720 to 777820, so the first key is that of sample 777719.
    chart.plot()->xAxis->setRange(7.7772, 7.7782);
    chart.plot()->replot();
    EXPECT_EQ(curve->data()->size(), 103);
    EXPECT_DOUBLE_EQ(curve->data()->at(0)->key, 7.77719);
    bool spike = false;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it) {
        spike = spike || (it->value == 9.0 && std::abs(it->key - 7.77777) < 1e-9);
    }
    EXPECT_TRUE(spike);
    // A new sample rate waits for the next buffer: the zoom keeps the drawn times.
    chart.set_sample_rate(1);
    // Sample 777700 now opens the view and 777699 precedes it; at the new rate of 1 its key would
    // be 777699 seconds.
    chart.plot()->xAxis->setRange(7.7770, 7.7782);
    chart.plot()->replot();
    EXPECT_DOUBLE_EQ(curve->data()->at(0)->key, 7.77699);
}
