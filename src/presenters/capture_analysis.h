#pragma once
// What the WAV test window works out from each received capture buffer, on a
// thread of its own rather than the GUI thread: the analysis for the table,
// the power spectra, and both charts' curves made for their views.
//
// One buffer is worked on at a time.  A buffer that arrives meanwhile waits,
// replacing any buffer that waits already: the newest wins and none queues
// behind it, so the last buffer of a capture is always worked on.  Each
// outcome is handed to the GUI thread whole, so the table and both charts
// change together, to the newest finished buffer; the next buffer is taken
// once the GUI thread has drawn it, not while it draws.
//
// The waiting buffer is the capture's last publication, which its rolling
// buffer still holds: right before the capture makes the next one it is let
// go of (let_go_of_waiting), so the rolling buffer moves it along in place
// and no third buffer of the capture's size is made beside the one worked
// on.  The newer one takes its place as soon as it arrives.
//
// Buffers of a big capture are hundreds of megabytes: giving one back to the
// system takes tens of milliseconds.  The last reference to a buffer that
// the GUI thread lets go of goes to retire(), whose thread frees it.

#include "common/audio/audio_analyzer.h"
#include "common/audio/channel_power_levels.h"
#include "components/power_spectrum.h"
#include "components/time_signal_chart.h"
#include "cores/sample_matrix.h"
#include "cores/vo/analysis_result.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tessara {

struct CaptureJob {
    SampleMatrix buffer;
    /// The capture rate field when the buffer came.
    int sample_rate = 0;
    /// The charts' views when the buffer came.
    TimeSignalChart::View view;
    PowerSpectrum::View spectrum_view;
};

struct CaptureOutcome {
    CaptureJob job;
    /// The analysis, or why there is none (`analysis_error`).
    std::optional<std::vector<AnalysisResult>> results;
    QString analysis_error;
    /// The spectrum chart's draw for `job.spectrum_view`; none after an
    /// error (logged) or at a rate of 0 or less.
    std::optional<PowerSpectrum::Prepared> spectrum;
    /// The time chart's draw for `job.view` (no curves at a rate of 0 or less).
    TimeSignalChart::Prepared time;
};

class CaptureAnalysis : public QObject {
    Q_OBJECT
public:
    /// Works with `analyzer` (and sets its bound on workers), which must
    /// outlive this object.
    explicit CaptureAnalysis(AudioAnalyzer& analyzer, QObject* parent = nullptr);
    /// Ends the work under way (at most one analysis) and joins the thread.
    ~CaptureAnalysis() override;
    CaptureAnalysis(const CaptureAnalysis&) = delete;
    CaptureAnalysis& operator=(const CaptureAnalysis&) = delete;

    /// Hands a buffer over and returns at once; it waits while another is
    /// worked on, in place of any buffer waiting.
    void submit(CaptureJob job);
    /// Drops the buffer that waits, if any: a newer one is about to come in
    /// its place (any thread may call it).
    void let_go_of_waiting();
    /// The charts' views as they stand now, which the curves of the buffer
    /// worked on are made for (each buffer handed over brings them too).
    void update_views(TimeSignalChart::View view, PowerSpectrum::View spectrum_view);
    /// Lets go of `buffer` on a thread of this object's (any thread may call it).
    void retire(SampleMatrix buffer);

    /// Threads that the spectra and the thinning share the channels over.
    static constexpr unsigned CHANNEL_THREADS = 4;
    /// The analysis holds transform buffers of at most this share of the
    /// buffer's own size (but always those of one channel).
    static constexpr double ANALYSIS_MEMORY_SHARE = 0.75;

signals:
    /// Work on `buffer` has begun (on this object's thread).
    void started(const tessara::SampleMatrix& buffer, int sample_rate);
    /// A finished outcome (on this object's thread).
    void finished(const tessara::CaptureOutcome& outcome);

private:
    void run_();
    void dispose_();
    CaptureOutcome work_(CaptureJob job);

    AudioAnalyzer& analyzer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<CaptureJob> waiting_;
    struct Views {
        TimeSignalChart::View time;
        PowerSpectrum::View spectrum;
    } views_;
    /// An outcome is on its way to the GUI thread and not drawn yet.
    bool showing_ = false;
    bool stop_ = false;
    std::thread thread_;

    std::mutex retired_mutex_;
    std::condition_variable retired_wake_;
    std::vector<SampleMatrix> retired_;
    bool disposer_stop_ = false;
    std::thread disposer_;
};

}  // namespace tessara
