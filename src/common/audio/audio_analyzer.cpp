#include "common/audio/audio_analyzer.h"

#include "common/audio/peak_search.h"
#include "common/audio/real_fft.h"
#include "cores/errors.h"
#include "utils/logger.h"
#include "utils/py_format.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <thread>

namespace tessara {

/// Buffers of one worker, reused for each channel it analyses and kept
/// between calls while the buffer length stays the same.  `padded` holds the
/// zero-padded transform, or, when that is split, the four complex eighths
/// one after the other; `eighth` the split's real eighth.
struct AudioAnalyzer::Workspace {
    Workspace(std::size_t samples, std::size_t padded_samples, bool split)
        : samples(samples), padded_samples(padded_samples), split(split),
          padded(RealFft::buffer_length(padded_samples)), plain(RealFft::buffer_length(samples)),
          padded_mags(padded_samples / 2), plain_mags(samples / 2),
          eighth(split ? RealFft::buffer_length(padded_samples / 8) : 0)
    {}
    std::size_t samples;
    std::size_t padded_samples;
    bool split;
    FftBuffer padded;
    FftBuffer plain;
    FftBuffer padded_mags;
    FftBuffer plain_mags;
    FftBuffer eighth;
};

struct AudioAnalyzer::Window {
    explicit Window(std::size_t n);
    /// w[k] = 0.5 - 0.5 cos(2 pi k / (n - 1)).
    std::vector<double> weights;
    /// 1 / sqrt(mean of w^2): keeps the signal's RMS through the window.
    double factor = 1.0;

    /// The twists of the split padded transform, made on first use: for
    /// r = 1 ... 4, by[r - 1] holds exp(-2 pi i r k / padded) for
    /// k < padded / 8, and fold[r - 1] is exp(-2 pi i r / 8) (real and
    /// imaginary part after each other).
    struct Twists {
        std::array<std::vector<double>, 4> by;
        std::array<std::array<double, 2>, 4> fold;
    };
    const Twists& twists(std::size_t padded) const;

private:
    mutable std::once_flag twists_once_;
    mutable Twists twists_;
};

namespace {

// Channels are spread over worker threads only when each is long enough to
// be worth a thread; the number of workers is bounded because each holds
// buffers of the padded transform's size.
constexpr std::size_t kParallelMinSamples = 16384;
constexpr std::size_t kMaxWorkers = 8;
// A worker with cores to spare splits a channel's transforms over them (see
// split_spectra) from this length on; below it threads cost more than they
// save.
constexpr std::size_t kSplitMinSamples = 32768;
// The split makes six independent pieces of work.
constexpr unsigned kSplitPieces = 6;

/// Log records of one channel, written later so that channels analysed at
/// the same time still log in row order.
class ChannelLog {
public:
    template <typename... Args>
    void debug(const char* file, int line, const char* function, fmt::format_string<Args...> format, Args&&... args)
    {
        records_.push_back({file, line, function, fmt::format(format, std::forward<Args>(args)...)});
    }

    void flush() const
    {
        for (const Record& r : records_) {
            logging::write(logging::Level::Debug, r.file, r.line, r.function, r.text);
        }
    }

private:
    struct Record {
        const char* file;
        int line;
        const char* function;
        std::string text;
    };
    std::vector<Record> records_;
};

#define CHANNEL_DEBUG(log, ...) (log).debug(__FILE__, __LINE__, __func__, __VA_ARGS__)

/// Pairwise summation of term(0) ... term(n - 1), for accuracy on long buffers.
template <typename Term>
double pairwise_sum(std::size_t first, std::size_t n, const Term& term)
{
    if (n < 8) {
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            s += term(first + i);
        }
        return s;
    }
    if (n <= 128) {
        std::array<double, 8> r{};
        for (std::size_t j = 0; j < 8; ++j) {
            r[j] = term(first + j);
        }
        std::size_t i = 8;
        for (; i + 8 <= n; i += 8) {
            for (std::size_t j = 0; j < 8; ++j) {
                r[j] += term(first + i + j);
            }
        }
        double s = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) {
            s += term(first + i);
        }
        return s;
    }
    std::size_t half = n / 2;
    half -= half % 8;
    return pairwise_sum(first, half, term) + pairwise_sum(first + half, n - half, term);
}

/// A non-negative floating-point count as an index, saturated at `limit`.
std::size_t to_index(double value, std::size_t limit)
{
    if (!(value > 0.0)) {
        return 0;
    }
    if (value >= static_cast<double>(limit)) {
        return limit;
    }
    return static_cast<std::size_t>(value);
}

/// Smallest power of two at or above `n`.
std::size_t next_power_of_two(std::size_t n)
{
    std::size_t p = 1;
    while (p < n) {
        p <<= 1;
    }
    return p;
}

/// Magnitudes of bins 0 ... bins - 1 of a transform (complex values, real and
/// imaginary part after each other).
void to_magnitudes(const double* __restrict spectrum, double* __restrict mags, std::size_t bins)
{
    for (std::size_t k = 0; k < bins; ++k) {
        const double re = spectrum[2 * k];
        const double im = spectrum[2 * k + 1];
        mags[k] = std::sqrt(re * re + im * im);
    }
}

/// One bin of a spectrum: its index and magnitude.
struct Bin {
    std::size_t index;
    double magnitude;
};

/// The largest magnitude and the ten largest bins of a spectrum, largest
/// first (the lower bin first on a tie).
struct SpectrumSummary {
    double largest = 0.0;
    std::vector<Bin> top;
};

/// Builds a SpectrumSummary from bins given in rising index order.  The
/// caller keeps the largest magnitude in a local of its loop (a member
/// written for every bin would slow the loop down).
class SummaryBuilder {
public:
    SummaryBuilder() { s_.top.reserve(11); }

    void add(std::size_t k, double m)
    {
        if (m > floor_ || s_.top.size() < 10) {
            auto at = std::find_if(s_.top.begin(), s_.top.end(), [m](const Bin& b) { return m > b.magnitude; });
            s_.top.insert(at, Bin{k, m});
            if (s_.top.size() > 10) {
                s_.top.pop_back();
            }
            if (s_.top.size() == 10) {
                floor_ = s_.top.back().magnitude;
            }
        }
    }

    /// `largest`: the largest magnitude added (0 when none was).
    SpectrumSummary take(double largest)
    {
        s_.largest = largest;
        return std::move(s_);
    }

private:
    SpectrumSummary s_;
    double floor_ = -std::numeric_limits<double>::infinity();  // smallest kept once ten are kept
};

constexpr double kNoMagnitude = -std::numeric_limits<double>::infinity();

/// The summary of the bins of several summaries (of disjoint bins).
SpectrumSummary merge(std::span<const SpectrumSummary> parts)
{
    SpectrumSummary s;
    s.largest = 0.0;
    bool first = true;
    for (const SpectrumSummary& p : parts) {
        s.largest = first || p.largest > s.largest ? p.largest : s.largest;
        first = false;
        s.top.insert(s.top.end(), p.top.begin(), p.top.end());
    }
    std::sort(s.top.begin(), s.top.end(), [](const Bin& a, const Bin& b) {
        return a.magnitude > b.magnitude || (a.magnitude == b.magnitude && a.index < b.index);
    });
    if (s.top.size() > 10) {
        s.top.resize(10);
    }
    return s;
}

/// Magnitudes of bins 0 ... bins - 1 of a transform (complex values, real and
/// imaginary part after each other), bin 0 set to 0 when `clear_dc`, with the
/// summary taken in the same pass.
SpectrumSummary magnitudes_with_summary(const double* __restrict spectrum, double* __restrict mags, std::size_t bins,
                                        bool clear_dc)
{
    SummaryBuilder summary;
    double largest = kNoMagnitude;
    for (std::size_t k = 0; k < bins; ++k) {
        const double re = spectrum[2 * k];
        const double im = spectrum[2 * k + 1];
        const double m = (clear_dc && k == 0) ? 0.0 : std::sqrt(re * re + im * im);
        mags[k] = m;
        largest = m > largest ? m : largest;
        summary.add(k, m);
    }
    return summary.take(bins > 0 ? largest : 0.0);
}

double magnitude_at(const double* spectrum, std::size_t k)
{
    const double re = spectrum[2 * k];
    const double im = spectrum[2 * k + 1];
    return std::sqrt(re * re + im * im);
}

/// Runs `work` on the calling thread and at the same time on up to
/// `threads` - 1 helper threads, and waits until all have returned.  `work`
/// must not raise; when no more threads can be made, fewer run it.
void run_on_threads(const std::function<void()>& work, std::size_t threads)
{
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads; the calling thread takes up the rest
        }
    }
    work();
}  // joins the helpers

/// Runs every piece, on up to `threads` threads (the calling one among
/// them); the first error of a piece is raised once all have ended.
void run_pieces(std::span<const std::function<void()>> pieces, unsigned threads)
{
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> errors(pieces.size());
    const auto work = [&] {
        for (std::size_t i = next++; i < pieces.size(); i = next++) {
            try {
                pieces[i]();
            } catch (...) {
                errors[i] = std::current_exception();
            }
        }
    };
    run_on_threads(work, std::min<std::size_t>(threads, pieces.size()));
    for (const std::exception_ptr& e : errors) {
        if (e) {
            std::rethrow_exception(e);
        }
    }
}

/// First bin (lowest first) of [from, to) with the largest magnitude.
std::size_t argmax(const double* mags, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    for (std::size_t k = from + 1; k < to; ++k) {
        if (mags[k] > mags[best]) {
            best = k;
        }
    }
    return best;
}

/// Everything one call shares between its channels.
struct Setup {
    std::size_t samples;
    std::size_t padded;
    double rate;
    double band_low;   // Hz
    double band_high;  // Hz, before the cap at half the rate
    const AudioAnalyzer::Window* window;
    RealFft padded_fft;
    RealFft plain_fft;
    /// Threads each worker splits a channel's transforms over; 1: no split.
    unsigned split_threads = 1;
    /// The split's transforms of an eighth of the padded length.
    std::optional<RealFft> eighth_fft;
    std::optional<ComplexFft> eighth_complex_fft;
};

class ChannelAnalysis {
public:
    ChannelAnalysis(const Setup& setup, AudioAnalyzer::Workspace& work, ChannelLog& log)
        : s_(setup), work_(work), log_(log)
    {}

    AnalysisResult run(const double* x, std::size_t channel_number)
    {
        CHANNEL_DEBUG(log_, "分析第{}通道", channel_number);
        const double frequency = get_frequency(x);
        const double rms = get_rms(x);
        const double thd = get_thd(x, frequency);
        const double thd_n = get_thd_n(x, frequency);
        CHANNEL_DEBUG(log_, "第{}通道分析完成: 频率={:.2f}Hz, RMS={:.6f}V, THD={:.6f}%, THD+N={:.6f}%", channel_number,
                      frequency, rms, thd, thd_n);
        return AnalysisResult(frequency, thd, thd_n, rms);
    }

private:
    double mean_of(const double* x) const
    {
        return pairwise_sum(0, s_.samples, [x](std::size_t i) { return x[i]; }) / static_cast<double>(s_.samples);
    }

    /// out[k] = (x[k] - offset) x w[k] x factor for the channel's samples.
    void window_into(const double* x, double offset, double* out) const
    {
        const double* w = s_.window->weights.data();
        const double factor = s_.window->factor;
        for (std::size_t k = 0; k < s_.samples; ++k) {
            out[k] = (x[k] - offset) * w[k] * factor;
        }
    }

    void apply_hanning_window(const double* x, double offset, double* out)
    {
        CHANNEL_DEBUG(log_, "应用Hanning窗口函数");
        window_into(x, offset, out);
        CHANNEL_DEBUG(log_, "Hanning窗口应用完成,校正因子: {:.6f}", s_.window->factor);
    }

    /// Magnitudes and summary of the padded spectrum in one thread.
    SpectrumSummary padded_spectrum(const double* x, double mean)
    {
        double* samples = work_.padded.data();
        apply_hanning_window(x, mean, samples);
        std::fill(samples + s_.samples, samples + s_.padded, 0.0);
        s_.padded_fft.transform(work_.padded);
        const std::size_t bins = s_.padded / 2;
        return magnitudes_with_summary(samples, work_.padded_mags.data(), bins, bins > 1);
    }

    /// The padded spectrum and the plain one at once, in six pieces of work
    /// shared by the worker's threads.  The padded length P is at least four
    /// times the channel's length N, so with y the windowed channel (zero from
    /// N on) and L = P / 8, bin 8q + r of the padded transform is bin q of
    /// the L-point transform of
    ///   u_r[k] = exp(-2 pi i r k / P) (y[k] + exp(-2 pi i r / 8) y[k + L]),
    /// k < L.  The input is real, so bin 8q + 8 - r is the mirror image of
    /// bin 8(L - 1 - q) + r, and r = 0 ... 4 give every bin below P / 2:
    ///   r = 0: a real transform of y[k] + y[k + L];
    ///   r = 1, 2, 3: complex transforms, each giving r and 8 - r;
    ///   r = 4: a complex transform.
    /// The sixth piece is the plain transform used by THD and THD+N.
    SpectrumSummary split_spectra(const double* x, double mean)
    {
        CHANNEL_DEBUG(log_, "应用Hanning窗口函数");
        const std::size_t n = s_.samples;
        const std::size_t l = s_.padded / 8;
        const std::size_t half = l / 2;  // bins of each residue below half the padded length
        const double* w = s_.window->weights.data();
        const double factor = s_.window->factor;
        const AudioAnalyzer::Window::Twists& twists = s_.window->twists(s_.padded);
        double* mags = work_.padded_mags.data();
        std::array<SpectrumSummary, 5> parts;

        const auto y = [&](std::size_t k) { return k < n ? (x[k] - mean) * w[k] * factor : 0.0; };
        const auto residue = [&](std::size_t r) {
            double* z = work_.padded.data() + 2 * l * (r - 1);
            const std::vector<double>& t = twists.by[r - 1];
            const double fr = twists.fold[r - 1][0];
            const double fi = twists.fold[r - 1][1];
            for (std::size_t k = 0; k < l; ++k) {
                const double a = y(k);
                const double b = y(k + l);
                const double re = a + fr * b;
                const double im = fi * b;
                z[2 * k] = t[2 * k] * re - t[2 * k + 1] * im;
                z[2 * k + 1] = t[2 * k] * im + t[2 * k + 1] * re;
            }
            s_.eighth_complex_fft->transform(z);
            SummaryBuilder summary;
            double largest = kNoMagnitude;
            for (std::size_t q = 0; q < half; ++q) {
                const double v = magnitude_at(z, q);
                mags[8 * q + r] = v;
                largest = v > largest ? v : largest;
                summary.add(8 * q + r, v);
                if (r < 4) {
                    const double mirror = magnitude_at(z, l - 1 - q);
                    mags[8 * q + 8 - r] = mirror;
                    largest = mirror > largest ? mirror : largest;
                    summary.add(8 * q + 8 - r, mirror);
                }
            }
            parts[r] = summary.take(largest);
        };
        const std::function<void()> pieces[kSplitPieces] = {
            [&] {
                double* b = work_.eighth.data();
                for (std::size_t k = 0; k < l; ++k) {
                    b[k] = y(k) + y(k + l);
                }
                s_.eighth_fft->transform(work_.eighth);
                SummaryBuilder summary;
                double largest = kNoMagnitude;
                for (std::size_t q = 0; q < half; ++q) {
                    const double v = q == 0 ? 0.0 : magnitude_at(b, q);  // bin 0 cleared
                    mags[8 * q] = v;
                    largest = v > largest ? v : largest;
                    summary.add(8 * q, v);
                }
                parts[0] = summary.take(largest);
            },
            [&] { residue(1); },
            [&] { residue(2); },
            [&] { residue(3); },
            [&] { residue(4); },
            [&] {
                window_into(x, 0.0, work_.plain.data());
                s_.plain_fft.transform(work_.plain);
                to_magnitudes(work_.plain.data(), work_.plain_mags.data(), n / 2);
            },
        };
        run_pieces(pieces, s_.split_threads);
        plain_ready_ = true;
        CHANNEL_DEBUG(log_, "Hanning窗口应用完成,校正因子: {:.6f}", factor);
        return merge(parts);
    }

    double get_frequency(const double* x)
    {
        CHANNEL_DEBUG(log_, "开始计算基波频率");
        const std::size_t n = s_.samples;
        const std::size_t np = s_.padded;
        const std::size_t bins = np / 2;
        const double mean = mean_of(x);
        const SpectrumSummary summary = s_.split_threads > 1 ? split_spectra(x, mean) : padded_spectrum(x, mean);
        const double* mags = work_.padded_mags.data();
        const double r = s_.rate / static_cast<double>(np);
        CHANNEL_DEBUG(log_, "FFT分析: 原始长度={}, 零填充长度={}, 频率分辨率={:.3f}Hz", n, np, r);

        const double largest = summary.largest;
        const double threshold = largest > 1000 ? 0.05 * largest : 0.02 * largest;

        CHANNEL_DEBUG(log_, "前10个最大幅值的频率:");
        const std::vector<Bin>& top = summary.top;
        for (std::size_t i = 0; i < top.size(); ++i) {
            CHANNEL_DEBUG(log_, "  {}. 频率: {:.2f}Hz, 幅值: {:.2f}", i + 1, static_cast<double>(top[i].index) * r,
                          top[i].magnitude);
        }

        constexpr std::size_t kFar = std::size_t{1} << 62;
        const std::size_t lo = std::max<std::size_t>(1, to_index(std::floor(20 / r), kFar));
        const std::size_t hi = std::min(bins, to_index(std::floor(20000 / r), kFar));
        CHANNEL_DEBUG(log_, "搜索范围: {}到{} (约{:.1f}Hz到{:.1f}Hz)", lo, hi, static_cast<double>(lo) * r,
                      (static_cast<double>(hi) - 1) * r);
        const std::size_t reach = std::max<std::size_t>(2, to_index(std::floor(20 / r), kFar));

        std::size_t k = bins;
        if (lo < hi) {
            const std::size_t peak = lowest_spectral_peak(mags, lo, hi, reach, std::max(threshold, 0.1 * largest));
            if (peak < hi) {
                k = peak;
                CHANNEL_DEBUG(log_, "选择基波峰值: 频率{:.2f}Hz, 幅值{:.2f}", static_cast<double>(k) * r, mags[k]);
            } else {
                k = argmax(mags, lo, hi);
                CHANNEL_DEBUG(log_, "回退到范围内最大幅值方法: 索引{}", k);
            }
        } else {
            k = argmax(mags, 0, bins);
            CHANNEL_DEBUG(log_, "回退到全局最大幅值方法: 索引{}", k);
        }
        CHANNEL_DEBUG(log_, "初选基波: 索引{}, 频率{:.2f}Hz", k, static_cast<double>(k) * r);

        double frequency = static_cast<double>(k) * r;
        if (k >= 1 && k + 1 < bins) {
            const double y1 = mags[k - 1];
            const double y2 = mags[k];
            const double y3 = mags[k + 1];
            const double curvature = 2 * y2 - y1 - y3;
            if (y2 > y1 && y2 > y3 && std::abs(curvature) > 1e-10) {
                const double delta = std::clamp(0.5 * (y3 - y1) / curvature, -0.5, 0.5);
                frequency = (static_cast<double>(k) + delta) * r;
                CHANNEL_DEBUG(log_, "插值修正: delta={:.3f}, 修正后频率={:.3f}Hz", delta, frequency);
            }
        }
        frequency = std::abs(frequency);
        CHANNEL_DEBUG(log_, "基波频率计算完成: {:.2f}Hz", frequency);
        return frequency;
    }

    double get_rms(const double* x)
    {
        CHANNEL_DEBUG(log_, "开始计算RMS值(线性计权)");
        const double mean = mean_of(x);
        const double squares = pairwise_sum(0, s_.samples, [x, mean](std::size_t i) {
            const double d = x[i] - mean;
            return d * d;
        });
        const double rms = std::sqrt(squares / static_cast<double>(s_.samples));
        CHANNEL_DEBUG(log_, "RMS值计算完成: {:.6f}V", rms);
        return rms;
    }

    /// Magnitudes of the windowed channel at its own length (no mean removed,
    /// no zeros added): bins 0 ... samples/2 - 1.  Made once and shared by THD
    /// and THD+N; the window's log lines are written for each of them.
    const double* plain_spectrum(const double* x)
    {
        if (!plain_ready_) {
            apply_hanning_window(x, 0.0, work_.plain.data());
            s_.plain_fft.transform(work_.plain);
            to_magnitudes(work_.plain.data(), work_.plain_mags.data(), s_.samples / 2);
            plain_ready_ = true;
        } else {
            CHANNEL_DEBUG(log_, "应用Hanning窗口函数");
            CHANNEL_DEBUG(log_, "Hanning窗口应用完成,校正因子: {:.6f}", s_.window->factor);
        }
        return work_.plain_mags.data();
    }

    double resolution() const { return s_.rate / static_cast<double>(s_.samples); }

    /// Among the bins within target +/- 5 resolutions (ends included) the one
    /// of largest magnitude (lowest on a tie); else the bin nearest the target.
    std::size_t peak_around(const double* mags, double target) const
    {
        const std::size_t bins = s_.samples / 2;
        const double r = resolution();
        const double low = target - 5 * r;
        const double high = target + 5 * r;
        const std::size_t first = to_index(std::floor(low / r) - 1, bins - 1);
        const std::size_t last = to_index(std::ceil(high / r) + 1, bins - 1);
        std::size_t best = bins;
        for (std::size_t k = first; k <= last; ++k) {
            const double f = static_cast<double>(k) * r;
            if (f >= low && f <= high && (best == bins || mags[k] > mags[best])) {
                best = k;
            }
        }
        if (best < bins) {
            return best;
        }
        const std::size_t below = to_index(std::floor(target / r), bins - 1);
        const std::size_t above = std::min(below + 1, bins - 1);
        const double d_below = std::abs(static_cast<double>(below) * r - target);
        const double d_above = std::abs(static_cast<double>(above) * r - target);
        return d_above < d_below ? above : below;
    }

    /// Magnitude of a harmonic, or 0 when it lies outside the band, above half
    /// the rate or beyond the used bins.
    double harmonic(const double* mags, double frequency) const
    {
        const double top = std::min(s_.band_high, s_.rate / 2);
        if (!(frequency >= s_.band_low && frequency <= top)) {
            return 0.0;
        }
        if (!(std::nearbyint(frequency / resolution()) < static_cast<double>(s_.samples / 2))) {
            return 0.0;
        }
        return mags[peak_around(mags, frequency)];
    }

    double get_thd(const double* x, double f0)
    {
        CHANNEL_DEBUG(log_, "开始计算THD(二次+三次谐波)");
        const double* mags = plain_spectrum(x);
        const double a1 = mags[peak_around(mags, f0)];
        const double a2 = harmonic(mags, 2 * f0);
        const double a3 = harmonic(mags, 3 * f0);
        CHANNEL_DEBUG(log_, "基波幅值: {:.6f}, 二次谐波幅值: {:.6f}, 三次谐波幅值: {:.6f}", a1, a2, a3);
        const double thd = a1 != 0.0 ? std::sqrt(a2 * a2 + a3 * a3) / a1 * 100 : 0.0;
        CHANNEL_DEBUG(log_, "THD计算完成: {:.6f}%", thd);
        return thd;
    }

    double get_thd_n(const double* x, double f0)
    {
        CHANNEL_DEBUG(log_, "开始计算THD+N");
        const double* mags = plain_spectrum(x);
        const std::size_t bins = s_.samples / 2;
        const std::size_t k1 = peak_around(mags, f0);
        const double a1 = mags[k1];
        const auto power = [mags](std::size_t k) { return mags[k] * mags[k]; };
        const double total = bins > 1 ? pairwise_sum(1, bins - 1, power) : 0.0;
        // The seven bins around the fundamental, bin 0 among them when it lies there.
        const std::size_t from = k1 >= 3 ? k1 - 3 : 0;
        const std::size_t to = std::min(bins - 1, k1 + 3);
        const double remainder = std::max(0.0, total - pairwise_sum(from, to - from + 1, power));
        const double thd_n = a1 != 0.0 ? std::sqrt(remainder) / a1 * 100 : 0.0;
        CHANNEL_DEBUG(log_, "THD+N计算完成: {:.6f}%", thd_n);
        return thd_n;
    }

    const Setup& s_;
    AudioAnalyzer::Workspace& work_;
    ChannelLog& log_;
    bool plain_ready_ = false;
};

}  // namespace

const AudioAnalyzer::Window::Twists& AudioAnalyzer::Window::twists(std::size_t padded) const
{
    std::call_once(twists_once_, [&] {
        const std::size_t eighth = padded / 8;
        const double step = -2 * std::numbers::pi / static_cast<double>(padded);
        for (std::size_t r = 1; r <= 4; ++r) {
            std::vector<double>& t = twists_.by[r - 1];
            t.resize(2 * eighth);
            for (std::size_t k = 0; k < eighth; ++k) {
                const double a = step * static_cast<double>(r * k);
                t[2 * k] = std::cos(a);
                t[2 * k + 1] = std::sin(a);
            }
            const double a = -2 * std::numbers::pi * static_cast<double>(r) / 8;
            twists_.fold[r - 1] = {std::cos(a), std::sin(a)};
        }
        twists_.fold[3] = {-1.0, 0.0};  // exactly
        twists_.fold[1] = {0.0, -1.0};
    });
    return twists_;
}

AudioAnalyzer::Window::Window(std::size_t n) : weights(n, 1.0)
{
    if (n > 1) {
        // Symmetric by construction: the second half mirrors the first.
        const double step = 2 * std::numbers::pi / static_cast<double>(n - 1);
        for (std::size_t k = 0; k < (n + 1) / 2; ++k) {
            const double w = 0.5 - 0.5 * std::cos(step * static_cast<double>(k));
            weights[k] = w;
            weights[n - 1 - k] = w;
        }
    }
    const double* w = weights.data();
    const double mean_square = pairwise_sum(0, n, [w](std::size_t k) { return w[k] * w[k]; }) / static_cast<double>(n);
    factor = 1.0 / std::sqrt(mean_square);
}

AudioAnalyzer::AudioAnalyzer(NumberArg sample_rate, int average_count, NumberArg rub_low, NumberArg rub_high)
    : sample_rate_(std::move(sample_rate)), average_count_(average_count), rub_low_(std::move(rub_low)),
      rub_high_(std::move(rub_high))
{
    if (!(sample_rate_.value() > 0)) {
        throw InvalidArgumentError("采样率必须大于0");
    }
    if (average_count_ <= 0) {
        throw InvalidArgumentError("平均次数必须大于0");
    }
    if (!(rub_low_.value() > 0) || !(rub_high_.value() > 0)) {
        throw InvalidArgumentError("Rub值必须大于0");
    }
    if (rub_low_.value() >= rub_high_.value()) {
        throw InvalidArgumentError("Rub低值必须小于Rub高值");
    }
    TLOG_INFO("音频分析器初始化完成 - 采样率: {}Hz, 平均次数: {}, Rub值: {}-{}", sample_rate_.text(), average_count_,
              rub_low_.text(), rub_high_.text());
}

std::shared_ptr<const AudioAnalyzer::Window> AudioAnalyzer::window_for(std::size_t samples) const
{
    std::lock_guard lock(window_mutex_);
    if (!window_ || window_->weights.size() != samples) {
        window_ = std::make_shared<const Window>(samples);
    }
    return window_;
}

AudioAnalyzer::~AudioAnalyzer() = default;

void AudioAnalyzer::set_max_threads(unsigned threads)
{
    max_threads_ = threads;
}

void AudioAnalyzer::set_max_workers(unsigned workers)
{
    max_workers_ = workers;
}

std::size_t AudioAnalyzer::workspace_bytes(std::size_t samples)
{
    // As Workspace holds them, without the split's eighth.
    const std::size_t padded = std::max<std::size_t>(8192, next_power_of_two(4 * samples));
    return sizeof(double) *
           (RealFft::buffer_length(padded) + RealFft::buffer_length(samples) + padded / 2 + samples / 2);
}

std::unique_ptr<AudioAnalyzer::Workspace> AudioAnalyzer::take_workspace(std::size_t samples, std::size_t padded_samples,
                                                                        bool split) const
{
    {
        std::lock_guard lock(workspace_mutex_);
        while (!spare_workspaces_.empty()) {
            std::unique_ptr<Workspace> w = std::move(spare_workspaces_.back());
            spare_workspaces_.pop_back();
            if (w->samples == samples && w->padded_samples == padded_samples && w->split == split) {
                return w;
            }
        }
    }
    return std::make_unique<Workspace>(samples, padded_samples, split);
}

void AudioAnalyzer::give_back(std::unique_ptr<Workspace> workspace) const
{
    std::lock_guard lock(workspace_mutex_);
    spare_workspaces_.push_back(std::move(workspace));
}

std::vector<AnalysisResult> AudioAnalyzer::analyze(const SampleMatrix& data, std::optional<NumberArg> sample_rate) const
{
    if (data.empty()) {
        throw InvalidArgumentError("data不能为空");
    }
    if (sample_rate && !(sample_rate->value() > 0)) {
        throw InvalidArgumentError("采样率必须大于0");
    }
    const std::size_t channels = data.channels();
    const std::size_t n = data.samples();
    if (n < 3) {
        // Two samples give an all-zero window, whose level correction divides by zero.
        throw InvalidArgumentError(QStringLiteral("每个通道至少需要3个采样点才能分析,当前采样点数: ") + py::str(n));
    }
    const NumberArg& rate = sample_rate ? *sample_rate : sample_rate_;
    TLOG_DEBUG("开始分析音频数据: {}通道, {}采样点, 采样率{}Hz", channels, n, rate.text());

    const std::shared_ptr<const Window> window = window_for(n);
    const std::size_t padded = std::max<std::size_t>(8192, next_power_of_two(4 * n));

    // Long channels are spread over workers; the cores the workers leave
    // free split each long channel's transforms.
    const unsigned limit = max_threads_.load();
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const unsigned cores = limit > 0 ? std::min(limit, hardware) : hardware;
    std::size_t workers = 1;
    if (channels > 1 && n >= kParallelMinSamples) {
        workers = std::min<std::size_t>({channels, cores, kMaxWorkers});
    }
    const auto per_worker = static_cast<unsigned>(cores / workers);
    const unsigned split_threads = n >= kSplitMinSamples ? std::min(per_worker, kSplitPieces) : 1;

    Setup setup{
        n, padded, rate.value(), rub_low_.value(), rub_high_.value() * 1000, window.get(), RealFft(padded), RealFft(n)};
    if (split_threads > 1) {
        setup.split_threads = split_threads;
        setup.eighth_fft.emplace(padded / 8);
        setup.eighth_complex_fft.emplace(padded / 8);
    }
    const bool split = split_threads > 1;

    std::vector<AnalysisResult> results(channels);
    std::vector<ChannelLog> logs(channels);
    std::vector<std::exception_ptr> errors(channels);
    std::vector<char> done(channels, 0);
    std::exception_ptr workspace_error;
    std::mutex workspace_error_mutex;
    std::atomic<std::size_t> next_channel{0};

    const auto work = [&] {
        try {
            std::unique_ptr<Workspace> workspace = take_workspace(n, padded, split);
            for (std::size_t c = next_channel++; c < channels; c = next_channel++) {
                try {
                    results[c] = ChannelAnalysis(setup, *workspace, logs[c]).run(data.row(c), c + 1);
                    done[c] = 1;
                } catch (...) {
                    errors[c] = std::current_exception();
                }
            }
            give_back(std::move(workspace));
        } catch (...) {
            std::lock_guard lock(workspace_error_mutex);
            workspace_error = std::current_exception();
        }
    };

    // A bound on the workers leaves the split as it is, so the results do not
    // depend on it.
    const unsigned worker_limit = max_workers_.load();
    run_on_threads(work, worker_limit > 0 ? std::min<std::size_t>(workers, worker_limit) : workers);

    for (std::size_t c = 0; c < channels; ++c) {
        logs[c].flush();
        if (errors[c]) {
            std::rethrow_exception(errors[c]);
        }
        if (!done[c]) {
            std::rethrow_exception(workspace_error);
        }
    }
    TLOG_INFO("音频分析完成,共分析{}个通道", channels);
    return results;
}

}  // namespace tessara
