#pragma once
// Measures a recorded signal channel by channel: fundamental frequency, THD
// from the 2nd and 3rd harmonics, THD+N and RMS without the DC part.
//
// Each call works only on the data it is given.  Long channels are analysed
// on worker threads, and the cores the workers leave free split each long
// channel's transforms; results and log records still come out in row order,
// and equal those of one thread to rounding.

#include "common/audio/number_arg.h"
#include "cores/sample_matrix.h"
#include "cores/vo/analysis_result.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tessara {

class AudioAnalyzer {
public:
    /// `rub_low` is the harmonic band's lower edge in hertz, `rub_high` its
    /// upper edge in kilohertz (the band never reaches past half the sample
    /// rate).  Raises InvalidArgumentError for a rate, count or band setting
    /// of 0 or less, or `rub_low` not below `rub_high`.
    explicit AudioAnalyzer(NumberArg sample_rate = 16000, int average_count = 10, NumberArg rub_low = 11,
                           NumberArg rub_high = 12);

    /// One result per row of `data` (channels x samples), in row order, at
    /// `sample_rate` (default: the analyser's).  Raises InvalidArgumentError
    /// for empty data, a rate of 0 or less, or fewer than 3 samples per channel.
    std::vector<AnalysisResult> analyze(const SampleMatrix& data,
                                        std::optional<NumberArg> sample_rate = std::nullopt) const;

    /// The cores one call may use (0, the default: all of them; 1: the
    /// calling thread alone, nothing split).
    void set_max_threads(unsigned threads);
    /// At most this many channels analysed at the same time (0, the default:
    /// as many as the cores allow, up to 8).  Each holds transform buffers of
    /// 6 to 14 times the channel's length in doubles, so a caller short of
    /// memory keeps this low.  The results stay those of the unbounded call:
    /// the bound only leaves some of its workers out.
    void set_max_workers(unsigned workers);
    /// The bytes of transform buffers one worker holds for channels of
    /// `samples` samples.
    static std::size_t workspace_bytes(std::size_t samples);

    double sample_rate() const { return sample_rate_.value(); }
    int average_count() const { return average_count_; }
    double rub_low() const { return rub_low_.value(); }
    double rub_high() const { return rub_high_.value(); }

    ~AudioAnalyzer();
    AudioAnalyzer(const AudioAnalyzer&) = delete;
    AudioAnalyzer& operator=(const AudioAnalyzer&) = delete;

    struct Window;
    struct Workspace;

private:
    std::shared_ptr<const Window> window_for(std::size_t samples) const;
    std::unique_ptr<Workspace> take_workspace(std::size_t samples, std::size_t padded_samples, bool split) const;
    void give_back(std::unique_ptr<Workspace> workspace) const;

    NumberArg sample_rate_;
    int average_count_;
    NumberArg rub_low_;
    NumberArg rub_high_;
    std::atomic<unsigned> max_threads_{0};
    std::atomic<unsigned> max_workers_{0};

    // The level-corrected Hann window of the last length asked for (buffers
    // of one capture all have the same length).
    mutable std::mutex window_mutex_;
    mutable std::shared_ptr<const Window> window_;
    // Transform buffers of earlier calls, for the next call of the same length.
    mutable std::mutex workspace_mutex_;
    mutable std::vector<std::unique_ptr<Workspace>> spare_workspaces_;
};

}  // namespace tessara
