#include "common/audio/audio_analyzer.h"
#include "cores/errors.h"
#include "error_text.h"
#include "log_capture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

using namespace tessara;

using tessara::test::error_text;

namespace {

constexpr double kPi = std::numbers::pi;

struct Tone {
    double frequency;
    double amplitude;
    double phase = 0.0;
    bool cosine = false;
};

/// A row of tones plus an offset.
std::vector<double> tones(double fs, std::size_t n, std::initializer_list<Tone> parts, double offset = 0.0)
{
    std::vector<double> x(n, offset);
    for (std::size_t k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) / fs;
        for (const Tone& p : parts) {
            const double arg = 2 * kPi * p.frequency * t + p.phase;
            x[k] += p.amplitude * (p.cosine ? std::cos(arg) : std::sin(arg));
        }
    }
    return x;
}

SampleMatrix rows(std::initializer_list<std::vector<double>> channels)
{
    const std::size_t n = channels.begin()->size();
    std::vector<double> data;
    for (const auto& c : channels) {
        data.insert(data.end(), c.begin(), c.end());
    }
    return SampleMatrix(channels.size(), n, std::move(data));
}

AnalysisResult analyse_one(const std::vector<double>& x, double fs, const AudioAnalyzer& analyzer = AudioAnalyzer())
{
    const auto results = analyzer.analyze(rows({x}), fs);
    EXPECT_EQ(results.size(), 1u);
    return results.front();
}

/// The text after " - " of each captured line.
QStringList texts(const tessara::test::LogCapture& log)
{
    QStringList out;
    for (const QString& line : log.lines()) {
        out.append(line.mid(line.indexOf(QStringLiteral(" - ")) + 3));
    }
    return out;
}

/// Index of the first text that starts with `prefix`, or -1.
int first_starting(const QStringList& list, const QString& prefix)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].startsWith(prefix)) {
            return i;
        }
    }
    return -1;
}

}  // namespace

// On-bin tones (whole numbers of cycles in the buffer): a harmonic's peak
// magnitude relative to the fundamental's is exactly its amplitude ratio, and
// the Hann main lobe of each carries 1.5 times its peak power (bins -1, 0, +1
// at half, full and half magnitude), which THD+N counts.
TEST(AudioAnalyzer, OnBinSinesGiveTheirAmplitudeRatios)
{
    const AnalysisResult pure = analyse_one(tones(16000, 1600, {{1000, 0.5}}), 16000);
    EXPECT_NEAR(pure.Frequency, 1000.0, 0.05);
    // Only the symmetric window's own leakage remains.
    EXPECT_NEAR(pure.THD, 0.0, 1e-4);
    EXPECT_NEAR(pure.THD_N, 0.0, 0.01);
    EXPECT_NEAR(pure.RMS, 0.5 / std::sqrt(2.0), 1e-12);

    const AnalysisResult distorted =
        analyse_one(tones(16000, 1600, {{1000, 0.5}, {2000, 0.05, 0.4}, {3000, 0.025, 1.3}}), 16000);
    EXPECT_NEAR(distorted.Frequency, 1000.0, 0.05);
    EXPECT_NEAR(distorted.THD, 100 * std::sqrt(0.1 * 0.1 + 0.05 * 0.05), 2e-3);  // 11.18 %
    EXPECT_NEAR(distorted.THD_N, 100 * std::sqrt(1.5 * (0.1 * 0.1 + 0.05 * 0.05)), 5e-3);
    EXPECT_NEAR(distorted.RMS, std::sqrt((0.25 + 0.0025 + 0.000625) / 2), 1e-12);

    // 48 kHz, 4800 samples (10 Hz bins), harmonic ratios 3 % and 1 %.
    const AnalysisResult r48 = analyse_one(tones(48000, 4800, {{1230, 0.8}, {2460, 0.024}, {3690, 0.008}}), 48000);
    EXPECT_NEAR(r48.Frequency, 1230.0, 0.05);
    EXPECT_NEAR(r48.THD, 100 * std::sqrt(0.03 * 0.03 + 0.01 * 0.01), 1e-3);
}

TEST(AudioAnalyzer, SilentBufferFallsBackToTheFirstBandBin)
{
    tessara::test::LogCapture log;
    const AnalysisResult r = analyse_one(std::vector<double>(8000, 0.0), 16000);
    // Np = 32768, resolution 0.48828125 Hz, first band bin 40.
    EXPECT_EQ(r, AnalysisResult(19.53125, 0.0, 0.0, 0.0));
    EXPECT_TRUE(log.contains(QStringLiteral("FFT分析: 原始长度=8000, 零填充长度=32768, 频率分辨率=0.488Hz")));
    EXPECT_TRUE(log.contains(QStringLiteral("回退到范围内最大幅值方法: 索引40")));
    EXPECT_TRUE(log.contains(QStringLiteral("搜索范围: 40到16384 (约19.5Hz到7999.5Hz)")));
}

TEST(AudioAnalyzer, RateTooLowForTheSearchBandTakesTheLargestBinOverall)
{
    // At 40 Hz the padded spectrum (8192 points, 0.0048828125 Hz apart) has
    // no bin from 20 Hz up: the band starts at bin 4096, the number of bins.
    tessara::test::LogCapture log;
    const AnalysisResult r = analyse_one(tones(40, 1600, {{5, 0.5}, {10, 0.05, 0.4}, {15, 0.025, 1.3}}), 40);
    EXPECT_TRUE(log.contains(QStringLiteral("搜索范围: 4096到4096 (约20.0Hz到20.0Hz)")));
    EXPECT_TRUE(log.contains(QStringLiteral("回退到全局最大幅值方法: 索引1024")));
    EXPECT_FALSE(log.contains(QStringLiteral("回退到范围内最大幅值方法")));
    EXPECT_NEAR(r.Frequency, 5.0, 1e-6);
    // The 2nd harmonic (10 Hz) lies below the band's 11 Hz; the 3rd (15 Hz) counts.
    EXPECT_NEAR(r.THD, 5.0, 1e-3);
}

TEST(AudioAnalyzer, HarmonicBand)
{
    struct Case {
        const char* name;
        double fs;
        std::size_t n;
        double f0;
        AudioAnalyzer analyzer;
        double thd;
        double scale = 1.0;  // of the harmonics
    };
    // Harmonic ratios 10 % (2nd) and 5 % (3rd) throughout.
    const Case cases[] = {
        {"both in the band", 48000, 4800, 1000, AudioAnalyzer(), 100 * std::sqrt(0.0125)},
        {"3rd above 12 kHz", 48000, 4800, 5000, AudioAnalyzer(), 10.0},
        {"both above 12 kHz", 48000, 4800, 7000, AudioAnalyzer(), 0.0},
        // (Tones above half the rate fold back below it: kept under 10 % of the
        // fundamental so that the search does not take one for it.)
        {"both above half the rate", 16000, 1600, 6000, AudioAnalyzer(), 0.0, 0.8},
        {"upper edge 8 kHz: 3rd at 9 kHz out", 48000, 4800, 3000, AudioAnalyzer(16000, 10, 5, 8), 10.0},
        {"upper edge just above the 3rd", 48000, 4800, 2990, AudioAnalyzer(16000, 10, 5, 9), 100 * std::sqrt(0.0125)},
        {"lower edge 100 Hz: 2nd at 80 Hz out", 16000, 16000, 40, AudioAnalyzer(16000, 10, 100, 200), 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto x =
            tones(c.fs, c.n, {{c.f0, 0.5}, {2 * c.f0, 0.05 * c.scale, 0.4, true}, {3 * c.f0, 0.025 * c.scale, 1.3}});
        const AnalysisResult r = analyse_one(x, c.fs, c.analyzer);
        EXPECT_NEAR(r.Frequency, c.f0, 0.05);
        EXPECT_NEAR(r.THD, c.thd, 2e-3);
    }

    // A 2nd harmonic exactly at half the rate lies past the used bins.
    const AnalysisResult nyquist = analyse_one(tones(16000, 1600, {{4000, 0.5}, {8000, 0.05, 0.0, true}}), 16000);
    EXPECT_NEAR(nyquist.Frequency, 4000.0, 0.05);
    EXPECT_EQ(nyquist.THD, 0.0);
}

TEST(AudioAnalyzer, OffsetIgnoredByFrequencyAndRmsButNotByThdN)
{
    const auto plain = tones(16000, 1600, {{1000, 0.5}});
    const auto offset = tones(16000, 1600, {{1000, 0.5}}, 0.2);
    const AnalysisResult a = analyse_one(plain, 16000);
    const AnalysisResult b = analyse_one(offset, 16000);
    EXPECT_NEAR(b.Frequency, a.Frequency, 1e-9);
    EXPECT_NEAR(b.RMS, a.RMS, 1e-12);
    EXPECT_NEAR(b.THD, a.THD, 1e-6);
    // Bin 0 is left out of the total power, but the offset's window lobe
    // reaches bin 1 at half its magnitude: THD+N = offset / amplitude.
    EXPECT_NEAR(b.THD_N, 100 * 0.2 / 0.5, 0.1);

    // A fundamental within 3 bins of DC: bin 0 is among the bins taken away,
    // though never added, and the negative remainder counts as 0.
    const AnalysisResult low = analyse_one(tones(16000, 1600, {{30, 0.5}}, 5.0), 16000);
    EXPECT_NEAR(low.Frequency, 30.0, 0.5);
    EXPECT_EQ(low.THD_N, 0.0);
}

// Reference values for off-bin tones with an offset, computed once with
// numpy 1.24 from the definitions (np.hanning window with level correction,
// np.fft.fft spectra, the peak search and the THD/THD+N bins as documented);
// the script is not part of the build.
TEST(AudioAnalyzer, OffBinSignalMatchesIndependentReference)
{
    struct Case {
        double fs;
        std::size_t n;
        AnalysisResult expected;
    };
    const Case cases[] = {
        {48000, 4800, {1234.5015212796168, 3.5618275760493789, 8.477396488158309, 0.56606351503875929}},
        {44100, 10000, {1234.5004155546603, 3.1294260692253655, 7.3844156322673422, 0.56603684900665496}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fs);
        const auto x =
            tones(c.fs, c.n, {{1234.5, 0.8, 0.3}, {2469.0, 0.024, 1.1}, {3703.5, 0.008, 2.0}, {5111.0, 0.002}}, 0.05);
        const AnalysisResult r = analyse_one(x, c.fs);
        EXPECT_NEAR(r.Frequency, c.expected.Frequency, 1e-9);
        EXPECT_NEAR(r.THD, c.expected.THD, 1e-9);
        EXPECT_NEAR(r.THD_N, c.expected.THD_N, 1e-9);
        EXPECT_NEAR(r.RMS, c.expected.RMS, 1e-12);
    }
}

TEST(AudioAnalyzer, ArgumentChecks)
{
    struct Ctor {
        std::function<void()> make;
        const char* text;
    };
    const Ctor ctors[] = {
        {[] { AudioAnalyzer(0, 0, 0, 0); }, "采样率必须大于0"},
        {[] { AudioAnalyzer(-8000.0); }, "采样率必须大于0"},
        {[] { AudioAnalyzer(16000, 0, 0, 0); }, "平均次数必须大于0"},
        {[] { AudioAnalyzer(16000, 10, 0, 12); }, "Rub值必须大于0"},
        {[] { AudioAnalyzer(16000, 10, 11, -1); }, "Rub值必须大于0"},
        {[] { AudioAnalyzer(16000, 10, 12, 12); }, "Rub低值必须小于Rub高值"},
        {[] { AudioAnalyzer(16000, 10, 20, 12); }, "Rub低值必须小于Rub高值"},
    };
    for (const Ctor& c : ctors) {
        EXPECT_EQ(error_text<InvalidArgumentError>(c.make), c.text);
    }

    const AudioAnalyzer analyzer;
    EXPECT_EQ(error_text<InvalidArgumentError>([&] { analyzer.analyze(SampleMatrix(2, 0)); }), "data不能为空");
    EXPECT_EQ(error_text<InvalidArgumentError>([&] { analyzer.analyze(SampleMatrix(0, 5)); }), "data不能为空");
    EXPECT_EQ(error_text<InvalidArgumentError>([&] { analyzer.analyze(SampleMatrix(1, 100), 0); }), "采样率必须大于0");
    EXPECT_EQ(error_text<InvalidArgumentError>([&] { analyzer.analyze(SampleMatrix(1, 100), -1.5); }),
              "采样率必须大于0");
    // Too short for the level-corrected window (two samples give an all-zero window).
    for (std::size_t n : {1u, 2u}) {
        EXPECT_NE(error_text<InvalidArgumentError>([&] {
                      analyzer.analyze(SampleMatrix(1, n, 0.5));
                  }).find(std::to_string(n)),
                  std::string::npos);
    }
    const auto three = analyzer.analyze(SampleMatrix(1, 3, std::vector<double>{0.0, 1.0, 0.0}));
    ASSERT_EQ(three.size(), 1u);
    EXPECT_TRUE(std::isfinite(three[0].Frequency) && std::isfinite(three[0].THD) && std::isfinite(three[0].THD_N));
}

TEST(AudioAnalyzer, LogRecords)
{
    tessara::test::LogCapture log;
    const AudioAnalyzer analyzer;
    EXPECT_EQ(texts(log),
              QStringList{QStringLiteral("音频分析器初始化完成 - 采样率: 16000Hz, 平均次数: 10, Rub值: 11-12")});
    log.clear();
    AudioAnalyzer(44100.0, 3, 5.5, 15);
    EXPECT_EQ(texts(log),
              QStringList{QStringLiteral("音频分析器初始化完成 - 采样率: 44100.0Hz, 平均次数: 3, Rub值: 5.5-15")});
    log.clear();

    // 1000 Hz on bin 512 of the padded spectrum (8192 points at 16 kHz).
    analyzer.analyze(rows({tones(16000, 1600, {{1000, 0.5}})}));
    const QStringList t = texts(log);
    ASSERT_GE(t.size(), 31);
    const QStringList head{
        "开始分析音频数据: 1通道, 1600采样点, 采样率16000Hz",
        "分析第1通道",
        "开始计算基波频率",
        "应用Hanning窗口函数",
        "Hanning窗口应用完成,校正因子: 1.633504",
        "FFT分析: 原始长度=1600, 零填充长度=8192, 频率分辨率=1.953Hz",
        "前10个最大幅值的频率:",
    };
    EXPECT_EQ(t.mid(0, head.size()), head);
    // The ten largest bins, largest first: the peak at 1000 Hz, then its lobe.
    EXPECT_TRUE(t[7].startsWith(QStringLiteral("  1. 频率: 1000.00Hz, 幅值: ")));
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(t[7 + i].startsWith(QStringLiteral("  %1. 频率: ").arg(i + 1))) << t[7 + i].toStdString();
    }
    const QStringList tail{
        "搜索范围: 10到4096 (约19.5Hz到7998.0Hz)",
        "选择基波峰值: 频率1000.00Hz, 幅值" + t[7].mid(t[7].indexOf(QStringLiteral("幅值: ")) + 4),
        "初选基波: 索引512, 频率1000.00Hz",
    };
    EXPECT_EQ(t.mid(17, 3), tail);
    // The peak's neighbours are equal, so the refinement runs and moves it by
    // rounding noise only (of either sign).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^插值修正: delta=-?0\\.000, 修正后频率=1000\\.000Hz$"))
                    .match(t[20])
                    .hasMatch())
        << t[20].toStdString();
    const int done = static_cast<int>(t.indexOf(QStringLiteral("基波频率计算完成: 1000.00Hz")));
    ASSERT_EQ(done, 21);
    const QStringList rest{
        "开始计算RMS值(线性计权)",
        "RMS值计算完成: 0.353553V",
        "开始计算THD(二次+三次谐波)",
        "应用Hanning窗口函数",
        "Hanning窗口应用完成,校正因子: 1.633504",
    };
    EXPECT_EQ(t.mid(done + 1, rest.size()), rest);
    EXPECT_TRUE(t[done + 6].startsWith(QStringLiteral("基波幅值: ")));
    EXPECT_TRUE(t[done + 6].contains(QStringLiteral(", 二次谐波幅值: ")));
    EXPECT_TRUE(t[done + 7].startsWith(QStringLiteral("THD计算完成: 0.0000")));
    const QStringList thd_n{"开始计算THD+N", "应用Hanning窗口函数", "Hanning窗口应用完成,校正因子: 1.633504"};
    EXPECT_EQ(t.mid(done + 8, 3), thd_n);
    EXPECT_TRUE(t[done + 11].startsWith(QStringLiteral("THD+N计算完成: ")));
    EXPECT_TRUE(t[done + 12].startsWith(QStringLiteral("第1通道分析完成: 频率=1000.00Hz, RMS=0.353553V, THD=0.0000")));
    EXPECT_EQ(t.back(), QStringLiteral("音频分析完成,共分析1个通道"));
    EXPECT_EQ(t.size(), done + 14);
    EXPECT_TRUE(log.lines().back().contains(QStringLiteral("| INFO     |")));
    EXPECT_TRUE(log.lines()[1].contains(QStringLiteral("| DEBUG    |")));
}

TEST(AudioAnalyzer, ChannelsInRowOrder)
{
    // Long enough for the channels to go to worker threads.
    const std::size_t n = 48000;
    std::vector<std::vector<double>> channels;
    const double freqs[] = {500, 1000, 1500, 2000, 3000, 440, 997, 7000, 60, 12000};
    std::vector<double> data;
    for (double f : freqs) {
        const auto x = tones(48000, n, {{f, 0.3}, {2 * f, 0.003}});
        data.insert(data.end(), x.begin(), x.end());
    }
    const SampleMatrix block(std::size(freqs), n, data);
    tessara::test::LogCapture log;
    const AudioAnalyzer analyzer;
    const auto results = analyzer.analyze(block, 48000);
    ASSERT_EQ(results.size(), std::size(freqs));
    const QStringList t = texts(log);
    int last_start = -1;
    for (std::size_t c = 0; c < std::size(freqs); ++c) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(results[c].Frequency, freqs[c], 0.01);
        // The same as the channel analysed on its own.
        EXPECT_EQ(results[c], analyzer.analyze(block.slice_channels(c, 1), 48000).front());
        // Each channel's records together, channels in row order.
        const int start = static_cast<int>(t.indexOf(QStringLiteral("分析第%1通道").arg(c + 1)));
        const int end = first_starting(t, QStringLiteral("第%1通道分析完成").arg(c + 1));
        EXPECT_GT(start, last_start);
        EXPECT_GT(end, start);
        for (int i = start + 1; i < end; ++i) {
            EXPECT_FALSE(t[i].startsWith(QStringLiteral("分析第")));
        }
        last_start = end;
    }
}

// Several analysers on several threads at once, with sizes whose transforms
// are planned for the first time.
TEST(AudioAnalyzer, ConcurrentCallsOnThreads)
{
    std::vector<std::jthread> threads;
    std::vector<AnalysisResult> out(6);
    for (std::size_t i = 0; i < out.size(); ++i) {
        threads.emplace_back([i, &out] {
            const AudioAnalyzer analyzer;
            const std::size_t n = 3001 + 17 * i;
            const double f = 700 + 100.0 * i;
            out[i] = analyzer.analyze(rows({tones(16000, n, {{f, 0.5}}), tones(16000, n, {{f, 0.25}})}), 16000)[1];
        });
    }
    threads.clear();
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i].Frequency, 700 + 100.0 * i, 0.5);
        EXPECT_NEAR(out[i].RMS, 0.25 / std::sqrt(2.0), 1e-3);
    }
}

// A long channel's transforms are split over the cores a call may use; the
// results stay those of one thread to rounding.
TEST(AudioAnalyzer, SplitTransformsGiveTheResultsOfOneThread)
{
    const double fs = 48000;
    const std::size_t n = 96000;  // long enough to be split
    std::vector<double> noise(n);
    std::uint64_t state = 12345;
    for (double& v : noise) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        v = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    }
    const std::vector<std::vector<double>> inputs = {
        tones(fs, n, {{997, 0.5}, {1994, 0.005}, {2991, 0.002}}),
        tones(fs, n, {{3001, 0.3, 0.7}, {9002.5, 0.01}}, 0.25),
        tones(fs, n, {{20.5, 0.9}, {15000, 1e-6}}),
        noise,
        std::vector<double>(n, 0.0),
    };
    AudioAnalyzer one_thread;
    one_thread.set_max_threads(1);
    AudioAnalyzer split;
    split.set_max_threads(4);
    const auto relative = [](double a, double b) {
        return a == b ? 0.0 : std::abs(a - b) / std::max(std::abs(a), std::abs(b));
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        for (const std::size_t channels : {1u, 2u}) {
            SCOPED_TRACE(channels);
            const SampleMatrix m =
                channels == 1 ? rows({inputs[i]}) : rows({inputs[i], inputs[(i + 1) % inputs.size()]});
            const auto expected = one_thread.analyze(m, fs);
            const auto got = split.analyze(m, fs);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t c = 0; c < got.size(); ++c) {
                EXPECT_LE(relative(got[c].Frequency, expected[c].Frequency), 1e-12);
                EXPECT_LE(relative(got[c].THD, expected[c].THD), 1e-12);
                EXPECT_LE(relative(got[c].THD_N, expected[c].THD_N), 1e-12);
                EXPECT_LE(relative(got[c].RMS, expected[c].RMS), 1e-12);
            }
        }
    }
}

TEST(AudioAnalyzer, BoundingTheWorkersKeepsTheResultsToTheLastBit)
{
    // A bound on the channels analysed at once only leaves workers out: each
    // channel is computed as the unbounded call computes it.
    const double fs = 48000;
    const std::size_t n = 40000;
    SampleMatrix m(10, n);
    for (std::size_t c = 0; c < 10; ++c) {
        const double f = 500.0 + 97.0 * static_cast<double>(c);
        const std::vector<double> x = tones(fs, n, {{f, 0.2 + 0.05 * static_cast<double>(c)}, {2 * f, 0.001}});
        std::copy(x.begin(), x.end(), m.row(c));
    }
    const AudioAnalyzer unbounded;
    for (const unsigned workers : {1u, 2u, 3u}) {
        SCOPED_TRACE(workers);
        AudioAnalyzer bounded;
        bounded.set_max_workers(workers);
        const auto expected = unbounded.analyze(m, fs);
        const auto got = bounded.analyze(m, fs);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t c = 0; c < got.size(); ++c) {
            EXPECT_EQ(got[c].Frequency, expected[c].Frequency) << c;
            EXPECT_EQ(got[c].THD, expected[c].THD) << c;
            EXPECT_EQ(got[c].THD_N, expected[c].THD_N) << c;
            EXPECT_EQ(got[c].RMS, expected[c].RMS) << c;
        }
    }
}
