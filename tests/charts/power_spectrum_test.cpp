/*
 * Drives the spectrum chart through its whole path: a buffer is queued, a timer step gives it to a
 * worker, the worker's result comes back as a signal, and a queued draw turns it into curves. The
 * fixture shows a fresh chart for each test and calls the timer step directly, so that the tests
 * choose when a computation starts. Results, curves and the readout arrive later through the event
 * loop, so they are waited for. Expected levels come from calling the same computation directly,
 * and expected readout texts from the axis coordinates under the mouse.
 */
#include "chart_test_support.h"
#include "cores/errors.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "qtry_gtest.h"
#include <cmath>
#include <memory>

using namespace tessara;
using namespace tessara::test;

namespace {

// The chart is shown and exposed before a test body runs, so axis rects and pixel coordinates
// belong to a laid-out 800 by 600 widget.
class PowerSpectrumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chart = std::make_unique<TickableSpectrum>();
        chart->resize(800, 600);
        chart->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
    }

    /// Hands `buffer` to the worker now and waits for its result to be drawn.
    void draw(const SampleMatrix& buffer)
    {
        // The spy has to exist before the worker starts, or a quick result could be signalled with
        // nobody counting it.
        QSignalSpy results(chart.get(), &PowerSpectrum::fft_result_ready);
        chart->set_data(buffer);
        chart->_process_pending_data();
        // The worker may have finished before a wait would begin.
        ASSERT_TRUE(QTest::qWaitFor([&] { return results.count() > 0; }, 60000));
        QCoreApplication::processEvents();  // the queued draw
        // Replotting at once brings the axes and items up to date before a test reads them.
        chart->plot()->replot();
    }

    QString readout() const { return chart->plot()->readout()->text(); }
    QPointF readout_position() const { return chart->plot()->readout()->position->coords(); }

    // Builds the readout text for u, the base-10 logarithm of the frequency. From 1000 Hz on the
    // unit changes: u = 2 gives "100.0Hz" and u = 3 gives "1.00kHz".
    static QString expected_text(double u, double y)
    {
        const double f = std::pow(10.0, u);
        const QString fs =
            f >= 1000 ? QStringLiteral("%1kHz").arg(f / 1000, 0, 'f', 2) : QStringLiteral("%1Hz").arg(f, 0, 'f', 1);
        return QStringLiteral("Frequency: %1\nAmplitude: %2dB").arg(fs).arg(y, 0, 'f', 1);
    }

    std::unique_ptr<TickableSpectrum> chart;
};

// Repeatable noise from a linear congruential generator that relies on unsigned wrap-around. The
// upper 24 bits divided by 2^24 lie in [0, 1), so the values lie in [-0.5, 0.5). The sequence runs
// on from one channel into the next, and each call starts from the same seed.
SampleMatrix noise_rows(std::size_t channels, std::size_t samples)
{
    SampleMatrix m(channels, samples);
    unsigned state = 12345;
    for (std::size_t i = 0; i < m.size(); ++i) {
        state = state * 1103515245u + 12345u;
        m.data()[i] = static_cast<double>(state >> 8) / (1u << 24) - 0.5;
    }
    return m;
}

}  // namespace

TEST_F(PowerSpectrumTest, WorkerResultBecomesCurves)
{
    chart->set_sample_rate(8000);
    draw(constant_rows(2, 64, 1.0));
    ASSERT_EQ(chart->curves().size(), 2);
    const std::vector<double> keys = curve_keys(chart->curves()[1]);
    // 64 samples at 8000 Hz give steps of 125 Hz. The zero-frequency value is left out, which
    // leaves 32 points from 125 Hz to 4000 Hz.
    ASSERT_EQ(keys.size(), 32u);
    EXPECT_DOUBLE_EQ(keys.front(), 125.0);
    EXPECT_DOUBLE_EQ(keys.back(), 4000.0);
    const SpectrumResult want = compute_power_spectra(constant_rows(2, 64, 1.0), 8000);
    // Exact equality is intended: the chart must pass on the computed levels unchanged, here those
    // of the second row, which holds 2.0.
    EXPECT_EQ(curve_values(chart->curves()[1]), want[1].levels);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(chart->curves()[i]->name(), QStringLiteral("Channel %1").arg(i));
        EXPECT_EQ(chart->curves()[i]->pen().color(), ChartPlot::channel_colour(i));
    }
}

TEST_F(PowerSpectrumTest, TickTakesTheOldestAndDropsWhatArrivesWhileTheWorkerRuns)
{
    chart->set_sample_rate(1000);
    QSignalSpy results(chart.get(), &PowerSpectrum::fft_result_ready);
    // Four buffers: the queue of three has lost the first; the second is taken.
    for (int i = 1; i <= 4; ++i) {
        chart->set_data(constant_rows(1, 8, i));
    }
    chart->_process_pending_data();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.count() > 0; }, 60000));
    ASSERT_EQ(results.count(), 1);
    // Taking the entry also empties the spy, so the next wait counts the long computation's result
    // alone.
    const auto first = results.takeFirst().at(0).value<SpectrumResult>();
    EXPECT_EQ(first[0].levels, compute_power_spectra(constant_rows(1, 8, 2), 1000)[0].levels);

    // A long computation runs; a buffer taken meanwhile is dropped.
    chart->set_data(noise_rows(8, 2000000));
    // Eight channels of two million samples keep the worker busy long enough for the next tick to
    // find it running.
    chart->_process_pending_data();
    ASSERT_TRUE(chart->is_computing());
    // Three channels mark this buffer: had it been computed as well, a second result with three
    // spectra would turn up.
    chart->set_data(constant_rows(3, 8, 1.0));
    chart->_process_pending_data();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.count() > 0; }, 60000));
    // The result's signal is not taken as proof that the worker has ended, so the flag is waited
    // for on its own.
    QTRY_VERIFY(!chart->is_computing());
    ASSERT_EQ(results.count(), 1);
    // Eight spectra also show that the one-channel buffers 3 and 4 were gone from the queue, as
    // the older one would have been taken first.
    EXPECT_EQ(results.takeFirst().at(0).value<SpectrumResult>().size(), 8u);
    chart->_process_pending_data();  // nothing queued: nothing starts
    EXPECT_FALSE(chart->is_computing());
    QCoreApplication::processEvents();
    EXPECT_EQ(chart->curves().size(), 8);
}

TEST_F(PowerSpectrumTest, AxisTurnsLogarithmicAtTheFirstDrawWithPoints)
{
    chart->set_sample_rate(1000);
    draw(SampleMatrix(1, 1, 0.5));  // one sample: a curve but no point
    ASSERT_EQ(chart->curves().size(), 1);
    // One sample yields no frequency above zero. The axis stays linear until there are positive
    // keys to fit, because a logarithmic axis cannot show zero.
    EXPECT_TRUE(chart->curves()[0]->data()->isEmpty());
    EXPECT_EQ(chart->plot()->xAxis->scaleType(), QCPAxis::stLinear);

    draw(noise_rows(1, 1000));
    EXPECT_EQ(chart->plot()->xAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(chart->plot()->yAxis->scaleType(), QCPAxis::stLinear);
    // 1000 samples at 1000 Hz give points from 1 Hz to 500 Hz in steps of 1 Hz, and the first fit
    // takes exactly these ends.
    EXPECT_DOUBLE_EQ(chart->plot()->xAxis->range().lower, 1.0);
    EXPECT_DOUBLE_EQ(chart->plot()->xAxis->range().upper, 500.0);
    QTRY_VERIFY_WITH_TIMEOUT(!chart->is_auto_range(), 3000);
    // The ranges are noted after the automatic phase has ended; from here on a draw must leave
    // them alone.
    const QCPRange x = chart->plot()->xAxis->range();
    const QCPRange y = chart->plot()->yAxis->range();
    draw(noise_rows(1, 4000));  // reaches 2 kHz at 100 times the level
    // At 1000 Hz, 4000 samples have their first point at 0.25 Hz, so a new fit would show in the
    // lower end.
    EXPECT_EQ(chart->plot()->xAxis->range(), x);
    EXPECT_EQ(chart->plot()->yAxis->range(), y);
    // A later one-sample buffer keeps both the curve and the axis.
    const std::vector<double> kept = curve_values(chart->curves()[0]);
    draw(SampleMatrix(1, 1, 0.5));
    EXPECT_EQ(curve_values(chart->curves()[0]), kept);
    EXPECT_EQ(chart->plot()->xAxis->scaleType(), QCPAxis::stLogarithmic);
}

// Visibility belongs to the curve objects here. A buffer with the same channel count reuses them
// and a hidden one stays hidden, while another count rebuilds them all visible. The time chart
// differs: it applies the stored choice again after a rebuild.
TEST_F(PowerSpectrumTest, RebuiltCurvesIgnoreTheEnableMap)
{
    chart->set_sample_rate(1000);
    draw(constant_rows(2, 16, 1.0));
    chart->set_channel_enabled(1, false);
    EXPECT_FALSE(chart->curves()[1]->visible());
    draw(constant_rows(2, 16, 1.0));  // same count: the curves stay as they are
    EXPECT_FALSE(chart->curves()[1]->visible());
    draw(constant_rows(3, 16, 1.0));
    ASSERT_EQ(chart->curves().size(), 3);
    for (QCPGraph* curve : chart->curves()) {
        EXPECT_TRUE(curve->visible());
    }
    // The exception is caught by hand because its text is checked too: it must name the refused
    // index and the valid bounds. With three curves, 3 is the first index past the end.
    try {
        chart->set_channel_enabled(3, false);
        FAIL() << "no error";
    } catch (const LookupError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("3"))) << e.what();
        EXPECT_TRUE(e.text().contains(QStringLiteral("[0, 2]"))) << e.what();
    }
    EXPECT_TRUE(chart->curves()[2]->visible());
    chart->clear();
    EXPECT_TRUE(chart->curves().isEmpty());
    // Without curves no index is valid, so even 0 is refused.
    EXPECT_THROW(chart->set_channel_enabled(0, false), LookupError);
}

TEST_F(PowerSpectrumTest, ReadoutBeforeTheFirstSpectrumUsesTheLinearCoordinate)
{
    ChartPlot* plot = chart->plot();
    EXPECT_EQ(readout(), QStringLiteral("Frequency: 0.0Hz\nAmplitude: 0.0dB"));
    plot->xAxis->setRange(0, 5);
    plot->yAxis->setRange(-10, 10);
    plot->replot();
    // The offset from the centre keeps the two coordinates away from the middle of their ranges,
    // where a wrong reading could pass by chance.
    const QPoint at = plot->axisRect()->rect().center() + QPoint(40, -30);
    move_mouse(plot, at);
    const double u = plot->xAxis->pixelToCoord(at.x());
    const double y = plot->yAxis->pixelToCoord(at.y());
    // Before any spectrum the linear coordinate already counts as a logarithm, so 2.5 on the axis
    // reads as 316.2Hz. The wait is for the mouse limiter, which passes a move on later.
    QTRY_COMPARE(readout(), expected_text(u, y));
    // u0 = 0 counts as 0.000001.
    EXPECT_DOUBLE_EQ(readout_position().x(), std::pow(0.000001, 0.98) * std::pow(5.0, 0.02));
    // The y position is a plain 2 percent above the lower end, here -9.6, whereas x mixes the two
    // ends as a weighted geometric mean.
    EXPECT_DOUBLE_EQ(readout_position().y(), -10 + 0.02 * 20);
    EXPECT_DOUBLE_EQ(plot->vertical_line()->point1->coords().x(), u);
    EXPECT_DOUBLE_EQ(plot->horizontal_line()->point1->coords().y(), y);

    // A range with a negative top counts it as 1.0; u above 3 shows kHz.
    plot->xAxis->setRange(3.5, 4.0);
    plot->replot();
    move_mouse(plot, at);
    const double u2 = plot->xAxis->pixelToCoord(at.x());
    // The middle of this range, 3.75, stands for about 5623 Hz and so reads in kHz. The y axis is
    // untouched, so the earlier y still holds.
    QTRY_COMPARE(readout(), expected_text(u2, y));
    EXPECT_TRUE(readout().startsWith(QStringLiteral("Frequency: "))) << readout().toStdString();
    EXPECT_TRUE(readout().contains(QStringLiteral("kHz")));
    EXPECT_DOUBLE_EQ(readout_position().x(), std::pow(3.5, 0.98) * std::pow(4.0, 0.02));
    // Both ends are negative here, and a negative number raised to a fractional power is not a
    // real number. The substitutes 0.000001 and 1.0 keep the position finite.
    plot->xAxis->setRange(-3, -1);
    plot->replot();
    move_mouse(plot, at + QPoint(1, 0));
    QTRY_COMPARE(readout(), expected_text(plot->xAxis->pixelToCoord(at.x() + 1), y));
    EXPECT_DOUBLE_EQ(readout_position().x(), std::pow(0.000001, 0.98) * std::pow(1.0, 0.02));
}

TEST_F(PowerSpectrumTest, ReadoutOnTheLogarithmicAxis)
{
    chart->set_sample_rate(48000);
    draw(noise_rows(2, 4800));
    ChartPlot* plot = chart->plot();
    QTRY_VERIFY_WITH_TIMEOUT(!chart->is_auto_range(), 3000);
    plot->replot();
    const QCPRange xr = plot->xAxis->range();  // hertz
    const QCPRange yr = plot->yAxis->range();
    for (const QPoint offset : {QPoint(-200, 40), QPoint(250, -60)}) {
        const QPoint at = plot->axisRect()->rect().center() + offset;
        move_mouse(plot, at);
        const double f = plot->xAxis->pixelToCoord(at.x());
        const double y = plot->yAxis->pixelToCoord(at.y());
        // The axis now counts in hertz, so the logarithm is taken here and expected_text turns it
        // back into f.
        QTRY_COMPARE(readout(), expected_text(std::log10(f), y));
        EXPECT_NEAR(plot->vertical_line()->point1->coords().x(), f, 1e-9 * f);
        const double u0 = std::log10(xr.lower);
        const double u1 = std::log10(xr.upper);
        // The geometric mix is made on the logarithms of the ends and then raised back to hertz.
        // For ends of 10 Hz and 24 kHz the logarithms are 1 and 4.38, the mix is about 1.03, and
        // the readout stands near 10.7 Hz.
        EXPECT_NEAR(readout_position().x(), std::pow(10.0, std::pow(u0, 0.98) * std::pow(u1, 0.02)), 1e-9);
        EXPECT_DOUBLE_EQ(readout_position().y(), yr.lower + 0.02 * yr.size());
    }
    // Both units occur over this range (10 Hz ... 24 kHz).
    move_mouse(plot, QPoint(plot->axisRect()->left() + 2, plot->axisRect()->center().y()));
    // "Hz" followed by a line break also occurs inside the kHz text, so the second condition is
    // needed to tell the units apart.
    QTRY_VERIFY(readout().contains(QStringLiteral("Hz\n")) && !readout().contains(QStringLiteral("kHz")));
    move_mouse(plot, QPoint(plot->axisRect()->right() - 2, plot->axisRect()->center().y()));
    QTRY_VERIFY(readout().contains(QStringLiteral("kHz\n")));
}

TEST_F(PowerSpectrumTest, ZeroRateComputesNothing)
{
    chart->set_sample_rate(1000);
    draw(constant_rows(2, 16, 1.0));
    LogCapture log;
    QSignalSpy results(chart.get(), &PowerSpectrum::fft_result_ready);
    chart->set_sample_rate(0);
    chart->set_data(constant_rows(3, 16, 1.0));
    chart->_process_pending_data();
    // The rate is checked when the buffer is taken, before a worker is started.
    EXPECT_FALSE(chart->is_computing());
    EXPECT_EQ(log.matching(QStringLiteral("采样率无效")).size(), 1);
    EXPECT_TRUE(log.matching(QStringLiteral("采样率无效")).front().contains(QStringLiteral("WARNING")));
    // The refused buffer has three channels, so a draw by mistake would change the count.
    EXPECT_EQ(chart->curves().size(), 2);
    EXPECT_EQ(results.count(), 0);
}

TEST_F(PowerSpectrumTest, ErrorsAreLoggedAndKeepTheCurves)
{
    chart->set_sample_rate(1000);
    draw(constant_rows(2, 16, 1.0));
    const std::vector<double> kept = curve_values(chart->curves()[0]);
    LogCapture log;
    // Channels without samples: the computation fails.
    chart->set_data(SampleMatrix(2, 0));
    chart->_process_pending_data();
    ASSERT_TRUE(log.wait_for(QStringLiteral("FFT计算错误: ")));
    QTRY_VERIFY(log.contains(QStringLiteral("FFT计算异常详情")));
    // The next buffer may be handed over once the worker has ended; a tick during its run would
    // drop it and the last message would not come.
    QTRY_VERIFY(!chart->is_computing());
    EXPECT_EQ(curve_values(chart->curves()[0]), kept);
    // No channels: an empty result, which draws nothing.
    chart->set_data(SampleMatrix(0, 16));
    chart->_process_pending_data();
    ASSERT_TRUE(log.wait_for(QStringLiteral("没有数据要更新")));
    EXPECT_EQ(chart->curves().size(), 2);
    EXPECT_EQ(curve_values(chart->curves()[0]), kept);
}

TEST_F(PowerSpectrumTest, DestroyedWhileItsWorkerRuns)
{
    for (int round = 0; round < 3; ++round) {
        auto spectrum = std::make_unique<TickableSpectrum>();
        spectrum->set_sample_rate(48000);
        spectrum->set_data(noise_rows(8, 1000000));
        spectrum->_process_pending_data();
        // Destruction is of interest while the worker is busy, so a round with an idle worker has
        // to fail rather than pass unnoticed.
        ASSERT_TRUE(spectrum->is_computing());
        spectrum.reset();  // cancels between channels and joins
    }
    QCoreApplication::processEvents();  // no result reaches a deleted chart
}

TEST_F(PowerSpectrumTest, CloseStopsTheTimer)
{
    chart->set_sample_rate(1000);
    chart->close();
    QSignalSpy results(chart.get(), &PowerSpectrum::fft_result_ready);
    chart->set_data(constant_rows(1, 16, 1.0));
    // That nothing happens cannot be waited for as a condition, so a fixed time has to pass.
    QTest::qWait(250);  // two ticks' worth
    EXPECT_EQ(results.count(), 0);
    EXPECT_FALSE(chart->is_computing());
}

TEST_F(PowerSpectrumTest, PlotLooks)
{
    ChartPlot* plot = chart->plot();
    // The title is expected in the first cell of the plot's layout. The cast gives null for
    // another kind of element, and the assertion stops the test before the pointer is used.
    auto* title = qobject_cast<QCPTextElement*>(plot->plotLayout()->element(0, 0));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Power Spectrum"));
    EXPECT_EQ(plot->yAxis->label(), QStringLiteral("Amplitude (dB)"));
    EXPECT_EQ(plot->xAxis->label(), QStringLiteral("Frequency (Hz)"));
    EXPECT_EQ(plot->xAxis->scaleType(), QCPAxis::stLinear);
    EXPECT_TRUE(plot->legend->visible());
    // 77 of 255 is an opacity of about 30 percent.
    EXPECT_EQ(plot->yAxis->grid()->pen().color().alpha(), 77);
    EXPECT_EQ(chart->sample_rate(), 44100);
    EXPECT_TRUE(chart->is_auto_range());
}
