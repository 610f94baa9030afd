#include "presenters/capture_analysis.h"

#include "utils/logger.h"
#include "utils/thread_priority.h"

#include <algorithm>
#include <typeinfo>

namespace tessara {

CaptureAnalysis::CaptureAnalysis(AudioAnalyzer& analyzer, QObject* parent)
    : QObject(parent), analyzer_(analyzer), thread_([this] { run_(); }), disposer_([this] { dispose_(); })
{}

CaptureAnalysis::~CaptureAnalysis()
{
    std::optional<CaptureJob> waiting;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        waiting = std::move(waiting_);
        waiting_.reset();
    }
    wake_.notify_all();
    thread_.join();
    {
        std::lock_guard lock(retired_mutex_);
        disposer_stop_ = true;
    }
    retired_wake_.notify_all();
    disposer_.join();
}

void CaptureAnalysis::submit(CaptureJob job)
{
    std::optional<CaptureJob> replaced;
    {
        std::lock_guard lock(mutex_);
        views_ = {job.view, job.spectrum_view};
        if (waiting_) {
            TLOG_DEBUG("上一份录音数据尚未开始处理, 由新到的数据替换");
            replaced = std::move(waiting_);
        }
        waiting_ = std::move(job);
    }
    wake_.notify_all();
    if (replaced) {
        retire(std::move(replaced->buffer));
    }
}

void CaptureAnalysis::update_views(TimeSignalChart::View view, PowerSpectrum::View spectrum_view)
{
    std::lock_guard lock(mutex_);
    views_ = {std::move(view), std::move(spectrum_view)};
}

void CaptureAnalysis::let_go_of_waiting()
{
    std::optional<CaptureJob> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped = std::move(waiting_);
        waiting_.reset();
    }
    // Dropped here, off the lock, on the capture's thread: most often its
    // rolling buffer still holds it, so nothing is freed.
}

void CaptureAnalysis::retire(SampleMatrix buffer)
{
    if (buffer.empty()) {
        return;
    }
    {
        std::lock_guard lock(retired_mutex_);
        retired_.push_back(std::move(buffer));
    }
    retired_wake_.notify_all();
}

void CaptureAnalysis::dispose_()
{
    lower_current_thread_priority();
    std::unique_lock lock(retired_mutex_);
    for (;;) {
        retired_wake_.wait(lock, [this] { return disposer_stop_ || !retired_.empty(); });
        std::vector<SampleMatrix> batch;
        batch.swap(retired_);
        lock.unlock();
        batch.clear();  // freed here, off the GUI thread
        lock.lock();
        if (disposer_stop_ && retired_.empty()) {
            return;
        }
    }
}

void CaptureAnalysis::run_()
{
    lower_current_thread_priority();  // and so the helper threads it starts
    for (;;) {
        CaptureJob job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || (waiting_ && !showing_); });
            if (stop_) {
                return;
            }
            job = std::move(*waiting_);
            waiting_.reset();
        }
        QMetaObject::invokeMethod(this, [this, buffer = job.buffer, rate = job.sample_rate]() mutable {
            emit started(buffer, rate);
            retire(std::move(buffer));
        });
        CaptureOutcome outcome = work_(std::move(job));
        {
            std::lock_guard lock(mutex_);
            showing_ = true;
        }
        QMetaObject::invokeMethod(this, [this, outcome = std::move(outcome)]() mutable {
            emit finished(outcome);
            retire(std::move(outcome.job.buffer));
            // The charts draw it in the events queued meanwhile; the next
            // buffer is taken after them, so that they are not drawn while
            // the next analysis takes the cores.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    {
                        std::lock_guard lock(mutex_);
                        showing_ = false;
                    }
                    wake_.notify_all();
                },
                Qt::QueuedConnection);
        });
    }
}

CaptureOutcome CaptureAnalysis::work_(CaptureJob job)
{
    CaptureOutcome outcome;
    const SampleMatrix& buffer = job.buffer;
    const int rate = job.sample_rate;
    std::optional<SpectrumResult> spectra;
    if (rate <= 0) {
        TLOG_WARNING("采样率无效 ({} Hz)，频谱不计算", rate);
    } else {
        try {
            spectra = compute_power_spectra(buffer, rate, {}, CHANNEL_THREADS);
        } catch (const std::exception& e) {
            TLOG_ERROR("FFT计算错误: {}", e.what());
            TLOG_DEBUG("FFT计算异常详情: {} ({}), 数据 {} x {}, 采样率 {}", e.what(), typeid(e).name(),
                       buffer.channels(), buffer.samples(), rate);
        }
    }
    try {
        // As many channels at a time as the memory allowance lets hold their
        // transform buffers (one at the least).
        const double allowance = ANALYSIS_MEMORY_SHARE * static_cast<double>(buffer.size() * sizeof(double));
        const double per_worker = static_cast<double>(AudioAnalyzer::workspace_bytes(buffer.samples()));
        analyzer_.set_max_workers(static_cast<unsigned>(std::clamp(allowance / per_worker, 1.0, 8.0)));
        outcome.results = analyzer_.analyze(buffer, rate);
    } catch (const std::exception& e) {
        outcome.analysis_error = QString::fromUtf8(e.what());
    }
    // The curves last, for the charts' views as they stand now: a buffer may
    // have waited, and the charts may have moved since it came.
    {
        std::lock_guard lock(mutex_);
        job.view = views_.time;
        job.spectrum_view = views_.spectrum;
    }
    if (rate > 0 && buffer.samples() > 0) {
        outcome.time = TimeSignalChart::prepare(buffer, rate, job.view, CHANNEL_THREADS);
    }
    if (spectra) {
        try {
            outcome.spectrum = PowerSpectrum::prepare(*spectra, job.spectrum_view);
        } catch (const std::exception& e) {
            TLOG_ERROR("FFT计算错误: {}", e.what());
        }
    }
    outcome.job = std::move(job);
    return outcome;
}

}  // namespace tessara
