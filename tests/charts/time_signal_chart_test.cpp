/*
 * Drives the time chart from queued buffer to drawn curve, and checks its view and mouse handling.
 * Tests either run the timer step by hand, which draws within the call, or leave it to the chart's
 * own timer and wait. The first draw fits the axes, and a later timer step widens them once and
 * ends the automatic phase; tests that read or set ranges wait for that end first. Mouse moves
 * pass a limiter before they reach the readout, so its text is waited for. The last test looks at
 * rendered pixels, as dense curves are painted as bands.
 */
#include "chart_test_support.h"
#include "cores/errors.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <QTest>

#include "qtry_gtest.h"
#include <cmath>
#include <memory>

using namespace tessara;
using namespace tessara::test;

namespace {

// Each test gets a new chart, which matters because the automatic fit happens once in a widget's
// life. It is exposed first so that pixel coordinates have a real layout behind them.
class TimeSignalChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chart = std::make_unique<TickableTimeChart>();
        chart->resize(800, 600);
        chart->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
    }

    /// Draws `buffer` now, through the queue.
    void draw(const SampleMatrix& buffer)
    {
        chart->set_data(buffer);
        // This step draws in the calling thread, so unlike with the spectrum there is no result to
        // wait for.
        chart->_process_pending_data();
        chart->plot()->replot();
    }

    QString readout() const { return chart->plot()->readout()->text(); }
    QPointF readout_position() const { return chart->plot()->readout()->position->coords(); }

    std::unique_ptr<TickableTimeChart> chart;
};

// A 5 Hz sine, the same in each channel. At 1000 Hz a period is 200 samples, so sample 50 falls on
// the peak and 1001 samples cover exactly 0 to 1 s.
SampleMatrix sine_rows(std::size_t channels, std::size_t samples, double rate, double amplitude)
{
    SampleMatrix m(channels, samples);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t k = 0; k < samples; ++k) {
            m.at(c, k) = amplitude * std::sin(2 * M_PI * 5 * static_cast<double>(k) / rate);
        }
    }
    return m;
}

}  // namespace

TEST_F(TimeSignalChartTest, TickDrawsTheOldestQueuedBufferAndDropsTheRest)
{
    struct Case {
        int handed_in;
        double drawn;  // the scale of the buffer drawn
    };
    // Buffer i has scale i. Of two, the first is drawn. Of six, the queue has already lost the
    // first and begins with the second. The last case shows that a single buffer is drawn as well.
    for (const Case c : {Case{2, 1.0}, Case{6, 2.0}, Case{1, 1.0}}) {
        SCOPED_TRACE(testing::Message() << c.handed_in << " buffers");
        for (int i = 1; i <= c.handed_in; ++i) {
            chart->set_data(constant_rows(2, 10, i));
        }
        chart->_process_pending_data();
        ASSERT_EQ(chart->curves().size(), 2);
        EXPECT_EQ(curve_values(chart->curves()[0]), std::vector<double>(10, c.drawn));
        EXPECT_EQ(curve_values(chart->curves()[1]), std::vector<double>(10, 2 * c.drawn));
        // The queue is empty now: another tick changes nothing.
        chart->_process_pending_data();
        // If the tick had left the newer buffers queued, this second one would have drawn the next
        // scale, such as 2.0 in the first case.
        EXPECT_EQ(curve_values(chart->curves()[0]), std::vector<double>(10, c.drawn));
    }
}

TEST_F(TimeSignalChartTest, SetDataCopiesAndTheTimerDraws)
{
    SampleMatrix buffer = constant_rows(1, 4, 1.0);
    chart->set_data(buffer);
    // The chart must hold its own copy by now: the change comes before the draw and must not show
    // in the curve.
    buffer.at(0, 0) = 99.0;  // the caller reuses its array
    // The timer step is not called here, so the curve can appear through the chart's running timer
    // alone.
    QTRY_COMPARE(chart->curves().size(), 1);
    EXPECT_EQ(curve_values(chart->curves()[0]), std::vector<double>(4, 1.0));
}

TEST_F(TimeSignalChartTest, CurvesAndTimes)
{
    chart->set_sample_rate(4);
    draw(constant_rows(9, 3, 1.0));
    ASSERT_EQ(chart->curves().size(), 9);
    // Sample k stands at k / rate, here k / 4 seconds.
    EXPECT_EQ(curve_keys(chart->curves()[0]), (std::vector<double>{0.0, 0.25, 0.5}));
    for (int i = 0; i < 9; ++i) {
        QCPGraph* curve = chart->curves()[i];
        EXPECT_EQ(curve->name(), QStringLiteral("Channel %1").arg(i));
        EXPECT_EQ(curve->pen().color(), ChartPlot::channel_colour(i));
        EXPECT_EQ(curve->pen().width(), 2);
        EXPECT_TRUE(curve->visible());
    }
    // Nine channels go one past the eight colours: channel 7 has the last one and channel 8 starts
    // over.
    EXPECT_EQ(chart->curves()[8]->pen().color(), QColor("#0078D4"));
    EXPECT_EQ(chart->curves()[7]->pen().color(), QColor("#FF8C00"));
}

TEST_F(TimeSignalChartTest, HiddenChannelStaysHiddenAcrossRebuilds)
{
    draw(constant_rows(2, 10, 1.0));
    chart->set_channel_enabled(1, false);
    EXPECT_FALSE(chart->curves()[1]->visible());
    // A third channel forces a rebuild. The choice is kept by channel index, so the new curve 1
    // starts hidden and the new channel 2 visible.
    draw(constant_rows(3, 10, 1.0));
    ASSERT_EQ(chart->curves().size(), 3);
    EXPECT_TRUE(chart->curves()[0]->visible());
    EXPECT_FALSE(chart->curves()[1]->visible());
    EXPECT_TRUE(chart->curves()[2]->visible());
    chart->set_channel_enabled(1, true);
    EXPECT_TRUE(chart->curves()[1]->visible());
}

TEST_F(TimeSignalChartTest, ChannelIndexOutOfRangeChangesNothing)
{
    draw(constant_rows(2, 10, 1.0));
    // With two curves, 2 is the first index past the end; -1 and 7 cover the negative side and a
    // distant value.
    for (int index : {2, -1, 7}) {
        SCOPED_TRACE(index);
        try {
            chart->set_channel_enabled(index, false);
            FAIL() << "no error";
        } catch (const LookupError& e) {
            EXPECT_TRUE(e.text().contains(QString::number(index))) << e.what();
            EXPECT_TRUE(e.text().contains(QStringLiteral("[0, 1]"))) << e.what();
        }
    }
    EXPECT_TRUE(chart->curves()[0]->visible());
    EXPECT_TRUE(chart->curves()[1]->visible());
    // A rebuild to three channels shows no trace of the refused calls.
    draw(constant_rows(3, 10, 1.0));
    // Rebuilds apply the stored choices, so if index 2 had been stored before it was refused, the
    // third curve would come up hidden.
    for (QCPGraph* curve : chart->curves()) {
        EXPECT_TRUE(curve->visible());
    }
    chart->clear();
    EXPECT_THROW(chart->set_channel_enabled(0, true), LookupError);
}

TEST_F(TimeSignalChartTest, FirstDrawFitsAndWidensOnceForTheWidgetsLife)
{
    const double rate = 1000;
    chart->set_sample_rate(rate);
    draw(sine_rows(1, 1001, rate, 1.0));
    EXPECT_DOUBLE_EQ(chart->plot()->xAxis->range().lower, 0.0);
    // The first fit goes exactly from the first sample to the last, 1000 / 1000 = 1.0 s, without a
    // margin.
    EXPECT_DOUBLE_EQ(chart->plot()->xAxis->range().upper, 1.0);
    EXPECT_NEAR(chart->plot()->yAxis->range().upper, 1.0, 1e-3);

    // The widening comes later and adds 10 percent about the centre: 0 to 1 becomes -0.05 to 1.05,
    // and -1 to 1 becomes -1.1 to 1.1.
    QTRY_COMPARE_WITH_TIMEOUT(chart->plot()->xAxis->range().size(), 1.1, 2000);
    const QCPRange x = chart->plot()->xAxis->range();
    const QCPRange y = chart->plot()->yAxis->range();
    EXPECT_NEAR(x.center(), 0.5, 1e-12);
    EXPECT_NEAR(x.lower, -0.05, 1e-12);
    EXPECT_NEAR(y.center(), 0.0, 1e-3);
    EXPECT_NEAR(y.size(), 2.2, 2e-3);
    // Drawing the next buffer before this flag falls could still fit the axes and spoil the
    // comparison.
    QTRY_VERIFY(!chart->is_auto_range());

    // Ten times the amplitude would plainly change the y range if the chart fitted again.
    draw(sine_rows(1, 1001, rate, 10.0));
    EXPECT_EQ(chart->plot()->xAxis->range(), x);
    EXPECT_EQ(chart->plot()->yAxis->range(), y);
    // Not after a clear either.
    chart->clear();
    // These samples run to 5 s, so a fit after the clear would show on the x axis as well.
    draw(sine_rows(2, 5001, rate, 10.0));
    EXPECT_EQ(chart->plot()->xAxis->range(), x);
    EXPECT_EQ(chart->plot()->yAxis->range(), y);
}

TEST_F(TimeSignalChartTest, ReadoutFollowsTheMouseOnlyOnceABufferIsDrawn)
{
    ChartPlot* plot = chart->plot();
    plot->replot();
    const QPoint inside = plot->axisRect()->rect().center();
    move_mouse(plot, inside);
    QTest::qWait(50);  // three limiter periods: a move would have landed
    EXPECT_EQ(readout(), QStringLiteral("Time: 0.000s\nAmplitude: 0.000V"));
    // The untouched readout still stands at its starting place, so the move was ignored as a whole
    // and not just in the text.
    EXPECT_EQ(readout_position(), QPointF(0, 0));
    EXPECT_EQ(plot->vertical_line()->point1->coords().x(), 0.0);

    chart->set_sample_rate(1000);
    draw(sine_rows(1, 1001, 1000, 1.0));
    QTRY_VERIFY(!chart->is_auto_range());
    plot->replot();
    const QPoint at(inside.x() + 37, inside.y() - 55);
    move_mouse(plot, at);
    const double x = plot->xAxis->pixelToCoord(at.x());
    const double y = plot->yAxis->pixelToCoord(at.y());
    const QString want = QStringLiteral("Time: %1s\nAmplitude: %2V").arg(x, 0, 'f', 3).arg(y, 0, 'f', 3);
    QTRY_COMPARE(readout(), want);
    const QCPRange xr = plot->xAxis->range();
    const QCPRange yr = plot->yAxis->range();
    // The readout does not travel with the mouse; it stays 2 percent inside the view's lower left
    // corner. With x from -0.05 to 1.05 that is -0.05 + 0.02 * 1.1 = -0.028. The crosshair lines
    // are what follow the mouse.
    EXPECT_DOUBLE_EQ(readout_position().x(), xr.lower + 0.02 * xr.size());
    EXPECT_DOUBLE_EQ(readout_position().y(), yr.lower + 0.02 * yr.size());
    EXPECT_DOUBLE_EQ(plot->vertical_line()->point1->coords().x(), x);
    EXPECT_DOUBLE_EQ(plot->horizontal_line()->point1->coords().y(), y);
    // The position names the box's lower left corner, so the text grows up and to the right, into
    // the plot.
    EXPECT_EQ(plot->readout()->positionAlignment(), Qt::AlignLeft | Qt::AlignBottom);

    // After a clear the crosshair stands still again.
    chart->clear();
    move_mouse(plot, inside);
    QTest::qWait(50);
    // Clearing does not reset the text: the reading from before the clear remains.
    EXPECT_EQ(readout(), want);
}

TEST_F(TimeSignalChartTest, MouseLimiterKeepsTheLastMove)
{
    chart->set_sample_rate(1000);
    draw(sine_rows(1, 1001, 1000, 1.0));
    QTRY_VERIFY(!chart->is_auto_range());
    ChartPlot* plot = chart->plot();
    plot->replot();
    const QPoint c = plot->axisRect()->rect().center();
    const QString before = readout();
    // The moves are sent directly and no event loop runs between them, so the limiter's timer
    // cannot fire before the check below.
    for (int i = 0; i < 5; ++i) {
        move_mouse(plot, c + QPoint(10 * i, 5 * i));
    }
    EXPECT_EQ(readout(), before);  // nothing yet: the limiter holds the moves
    // This is the position of the fifth move, i = 4. The readout has to end there and not at the
    // first move held.
    const QPoint last = c + QPoint(40, 20);
    const QString want = QStringLiteral("Time: %1s\nAmplitude: %2V")
                             .arg(plot->xAxis->pixelToCoord(last.x()), 0, 'f', 3)
                             .arg(plot->yAxis->pixelToCoord(last.y()), 0, 'f', 3);
    QTRY_COMPARE(readout(), want);
}

TEST_F(TimeSignalChartTest, ZeroRateDrawsNothingAndKeepsTheCurves)
{
    chart->set_sample_rate(1000);
    draw(constant_rows(2, 10, 1.0));
    LogCapture log;
    chart->set_sample_rate(0);
    // Three channels of another scale make a draw by mistake visible in both the curve count and
    // the values.
    draw(constant_rows(3, 10, 5.0));
    EXPECT_EQ(log.matching(QStringLiteral("采样率无效")).size(), 1);
    EXPECT_TRUE(log.matching(QStringLiteral("采样率无效")).front().contains(QStringLiteral("WARNING")))
        << log.lines().join('\n').toStdString();
    ASSERT_EQ(chart->curves().size(), 2);
    EXPECT_EQ(curve_values(chart->curves()[0]), std::vector<double>(10, 1.0));
    // A negative rate is refused like zero.
    chart->set_sample_rate(-8000);
    draw(constant_rows(3, 10, 5.0));
    EXPECT_EQ(chart->curves().size(), 2);
}

TEST_F(TimeSignalChartTest, PlotLooks)
{
    ChartPlot* plot = chart->plot();
    auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Time Signal"));
    EXPECT_EQ(plot->yAxis->label(), QStringLiteral("Amplitude (V)"));
    EXPECT_EQ(plot->xAxis->label(), QStringLiteral("Time (s)"));
    EXPECT_TRUE(plot->legend->visible());
    EXPECT_EQ(plot->xAxis->grid()->pen().color().alpha(), 77);
    // Dragging with the selection rectangle zooms, so panning has the middle button.
    EXPECT_EQ(plot->selectionRectMode(), QCP::srmZoom);
    EXPECT_EQ(plot->vertical_line()->pen().color(), QColor("#666666"));
    EXPECT_EQ(plot->readout()->brush().color().alpha(), 200);
    EXPECT_EQ(plot->readout()->pen().color(), QColor("#CCCCCC"));
    EXPECT_EQ(chart->sample_rate(), 44100);
    EXPECT_EQ(chart->layout()->contentsMargins(), QMargins());
}

TEST_F(TimeSignalChartTest, MiddleButtonPans)
{
    chart->set_sample_rate(1000);
    draw(sine_rows(1, 1001, 1000, 1.0));
    QTRY_VERIFY(!chart->is_auto_range());
    ChartPlot* plot = chart->plot();
    plot->replot();
    const QCPRange before = plot->xAxis->range();
    const QPoint from = plot->axisRect()->rect().center();
    const QPoint to = from + QPoint(-100, 0);
    // The distance is taken before the press, because panning moves the range and would change
    // what pixelToCoord returns. Dragging 100 pixels to the left brings later times into view, so
    // the lower end rises by this amount.
    const double shift = plot->xAxis->pixelToCoord(from.x()) - plot->xAxis->pixelToCoord(to.x());
    QTest::mousePress(plot, Qt::MiddleButton, {}, from);
    // A move event has no button of its own as its cause, but the middle one must be listed as
    // held for the plot to see a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), plot->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::MiddleButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::MiddleButton, {}, to);
    EXPECT_NEAR(plot->xAxis->range().lower, before.lower + shift, 1e-9);
    // Panning shifts the view without changing its scale.
    EXPECT_NEAR(plot->xAxis->range().size(), before.size(), 1e-9);
}

TEST_F(TimeSignalChartTest, CloseStopsTheTimer)
{
    chart->close();
    // The buffer is still accepted after closing; what is missing is a tick to draw it.
    chart->set_data(constant_rows(1, 4, 1.0));
    QTest::qWait(150);  // three ticks' worth
    EXPECT_TRUE(chart->curves().isEmpty());
}

namespace {

/// Pixels of `colour` in column `x` of the plot's axis rect, as drawn now.
int column_pixels(TimeSignalChart& chart, const QColor& colour)
{
    // The refresh is asked for at once, so that the picture does not depend on a paint event still
    // to come.
    chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
    const QImage image = chart.plot()->toPixmap().toImage();
    const QRect area = chart.plot()->axisRect()->rect();
    const int x = area.center().x();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The match is exact, so pixels blended by antialiasing or covered by other items are not
        // counted. The thresholds in the test leave room for these losses.
        count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST_F(TimeSignalChartTest, DenseCurvesAreDrawnAsTheirBandsAndHiddenOnesLeaveThem)
{
    // 2 kHz at 48 kS/s for 4 s on an 800-pixel plot: every column spans whole
    // periods, so each curve is a band between its peaks.
    SampleMatrix buffer(2, 192000);
    // A period is 24 samples, and 192000 samples over 800 pixels are 240 per column, or ten
    // periods.
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t k = 0; k < buffer.samples(); ++k) {
            buffer.at(c, k) = (c == 0 ? 1.0 : 0.5) * std::sin(2 * M_PI * 2000 * static_cast<double>(k) / 48000);
        }
    }
    chart->set_sample_rate(48000);
    draw(buffer);
    ASSERT_EQ(chart->curves().size(), 2);
    for (QCPGraph* curve : chart->curves()) {
        // Bands exist in the chart's own curve class, so the cast has to succeed before the state
        // can be asked for.
        auto* channel = qobject_cast<ChannelCurve*>(curve);
        ASSERT_NE(channel, nullptr);
        EXPECT_TRUE(channel->banded());
    }
    // On the widened axis the outer band fills 2 / 2.2, about 91 percent of the height, and the
    // inner one half of that, about 45 percent. This leaves about 45 percent of the outer band in
    // sight, against a threshold of 40.
    const int height = chart->plot()->axisRect()->rect().height();
    const QColor first = ChartPlot::channel_colour(0);
    const QColor second = ChartPlot::channel_colour(1);
    // The bands come from a thread of their own: the outer one (channel 0,
    // full scale) shows above and below the inner one, drawn over it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return column_pixels(*chart, first) > height * 4 / 10; }, 5000));
    EXPECT_GT(column_pixels(*chart, second), height * 3 / 10);

    chart->set_channel_enabled(1, false);
    // The wait lets a band still in work finish; after that no pixel of the hidden channel may
    // remain in the column.
    EXPECT_TRUE(QTest::qWaitFor([&] { return column_pixels(*chart, second) == 0; }, 5000));
    // With the inner band gone the outer one shows over its full height again, about 91 percent
    // against the 70 asked for.
    EXPECT_GT(column_pixels(*chart, first), height * 7 / 10);
}
