// The WAV test window under big captures.  Not a test: run it by hand.
//
//   QT_QPA_PLATFORM=offscreen bench_wav_receive [--seconds S] [--pulse] [--shot picture.png] [--only 32|16]
//
// 1. How long one received buffer holds the GUI thread (the bus signal
//    handled as the window handles it).
// 2. Captures through the window as a user starts them, while a second
//    thread clicks the chart tabs: 32 channels x 192 000 S/s for 10 s and
//    16 x 96 000 S/s for 5 s, each run for S seconds (default 12).  Printed
//    against the aims: the GUI thread never blocks for more than 50 ms (the
//    longest gap of a 10 ms timer on it), a click is answered within 100 ms,
//    and resident memory stays below four capture buffers above what it was
//    before the capture.
//
// 3. With --first-block N: N captures of the sound server's "pulse" device
//    (2 channels, 48 000 S/s) through the capture handler, each timed from
//    its start to its first publication (one block is 100 ms).  On a
//    freshly started server whose default source is the monitor of a null
//    sink this is about 2 s whatever the program does: the null sink renders
//    2 s ahead while no client asks for less, and a new recorder waits for
//    its next render.
//
// The capture device is a stand-in that delivers a 497 Hz sine per channel at
// the capture's pace; with --pulse it is the sound server's "pulse" device
// (32 inputs; the 16-channel case is then left out).  --shot saves pictures
// of the window (one per chart tab; the second with "-2" in its name), taken
// right after clicks past the middle of the 32-channel capture (run it on an
// X display for a real window).

#include "scripted_dongle.h"
#include "sim_program_root.h"

#include "apis/zolten_api.h"
#include "common/audio/equipment_wav_handler.h"
#include "common/audio/sound_devices.h"
#include "components/audio_info_table.h"
#include "components/chart_plot.h"
#include "components/checkable_list_widget.h"
#include "components/power_spectrum.h"
#include "components/time_signal_chart.h"
#include "cores/sample_matrix.h"
#include "models/wav_model.h"
#include "presenters/wav_presenter.h"
#include "signal_bus/audio_signal_bus.h"
#include "utils/plot_options.h"
#include "views/wav_view.h"
#include "widgets/toggle_button.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include <malloc.h>
#include <unistd.h>

using namespace tessara;
using Clock = std::chrono::steady_clock;

namespace {

double ms_between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

SampleMatrix sine_capture(std::size_t channels, std::size_t samples, double rate)
{
    SampleMatrix m(channels, samples);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t k = 0; k < samples; ++k) {
            m.at(c, k) = 0.5 * std::sin(2 * std::numbers::pi * (1000.0 + 100.0 * c) * k / rate);
        }
    }
    return m;
}

// ------------------------------------------------------ paced capture device

/// Input devices "bench 32" and "bench 16" whose reads return when their
/// frames are due at the stream's rate: channel c plays a 497 Hz sine of
/// 0.1 + 0.02 c volts.
constexpr double kSineHz = 497.0;
class PacedSoundDevices : public SoundDevices {
public:
    std::vector<SoundHostApi> host_apis() override { return {{0, QStringLiteral("ALSA")}}; }
    std::vector<SoundDeviceInfo> devices() override
    {
        std::vector<SoundDeviceInfo> list;
        for (const int inputs : {32, 16}) {
            SoundDeviceInfo d;
            d.index = static_cast<int>(list.size());
            d.name = QStringLiteral("bench %1").arg(inputs);
            d.host_api = 0;
            d.max_input_channels = inputs;
            d.default_sample_rate = 48000;
            list.push_back(d);
        }
        return list;
    }
    std::optional<SoundDeviceInfo> device(int index) override
    {
        const auto list = devices();
        if (index < 0 || index >= static_cast<int>(list.size())) {
            return std::nullopt;
        }
        return list[static_cast<std::size_t>(index)];
    }
    std::unique_ptr<SoundStream> open_output(const SoundStreamParameters&) override
    {
        throw SoundDeviceError(QStringLiteral("no output"));
    }
    std::unique_ptr<SoundStream> open_input(const SoundStreamParameters& parameters) override
    {
        if (!(parameters.sample_rate > 0)) {
            throw SoundDeviceError(QStringLiteral("Invalid sample rate"));
        }
        return std::make_unique<Stream>(parameters);
    }

private:
    class Stream final : public SoundStream {
    public:
        explicit Stream(const SoundStreamParameters& p) : SoundStream(p) {}
        void start() override
        {
            start_ = Clock::now();
            active_ = true;
        }
        void abort() override { active_ = false; }
        void close() override
        {
            active_ = false;
            closed_ = true;
        }
        bool is_active() const override { return active_; }
        bool is_closed() const override { return closed_; }
        bool write(const float*, std::size_t) override { return false; }
        bool read(float* interleaved, std::size_t frames) override
        {
            const double rate = parameters().sample_rate;
            frame_ += static_cast<long long>(frames);
            std::this_thread::sleep_until(
                start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame_ / rate)));
            const int channels = parameters().channels;
            const long long first = frame_ - static_cast<long long>(frames);
            for (std::size_t f = 0; f < frames; ++f) {
                // 497 Hz: no two buffers of a capture hold the same samples, and the
                // spectrum (of the buffer thinned to about 1.6 kS/s) shows it.
                const auto s = static_cast<float>(std::sin(
                    2 * std::numbers::pi * kSineHz * static_cast<double>(first + static_cast<long long>(f)) / rate));
                for (int c = 0; c < channels; ++c) {
                    interleaved[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                        s * (0.1F + 0.02F * static_cast<float>(c));
                }
            }
            return false;
        }

    private:
        Clock::time_point start_;
        long long frame_ = 0;
        bool active_ = false;
        bool closed_ = false;
    };
};

// ------------------------------------------------------------------ memory

long long resident_bytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

/// Bytes the program's allocations hold (mapped blocks included), and what
/// the allocator holds from the system for them.
struct HeapUse {
    long long in_use = 0;
    long long held = 0;
};

HeapUse heap_use()
{
    const struct mallinfo2 info = mallinfo2();
    return {static_cast<long long>(info.uordblks + info.hblkhd), static_cast<long long>(info.arena + info.hblkhd)};
}

/// Samples the resident size every 10 ms on a thread of its own, and the
/// heap at the highest resident size seen.
class MemorySampler {
public:
    MemorySampler()
        : thread_([this] {
              while (!stop_.load()) {
                  const long long now = resident_bytes();
                  {
                      std::lock_guard lock(mutex_);
                      if (now > peak_) {
                          peak_ = now;
                          heap_at_peak_ = heap_use();
                      }
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {}
    ~MemorySampler()
    {
        stop_ = true;
        thread_.join();
    }
    void reset()
    {
        std::lock_guard lock(mutex_);
        peak_ = resident_bytes();
        heap_at_peak_ = heap_use();
    }
    long long peak() const
    {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    HeapUse heap_at_peak() const
    {
        std::lock_guard lock(mutex_);
        return heap_at_peak_;
    }

private:
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    long long peak_ = 0;
    HeapUse heap_at_peak_;
    std::thread thread_;
};

// ------------------------------------------------------------------ clicks

/// Posts a press and a release on the other chart tab, as a mouse does, once
/// the previous click was answered (and at most every `period_ms`); the GUI
/// thread's answer is the tab change.
class TabClicker {
public:
    TabClicker(QTabWidget* tabs, int period_ms) : tabs_(tabs), period_ms_(period_ms)
    {
        QTabBar* bar = tabs->tabBar();
        for (int i = 0; i < 2; ++i) {
            centres_[i] = bar->tabRect(i).center();
            globals_[i] = bar->mapToGlobal(centres_[i]);
        }
        QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this](int) {
            std::lock_guard lock(mutex_);
            if (posted_) {
                latencies_.push_back(ms_between(*posted_, Clock::now()));
                posted_.reset();
                answered_.notify_all();
            }
        });
    }
    ~TabClicker() { stop(); }

    void start()
    {
        thread_ = std::thread([this] { run(); });
    }
    void stop()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            answered_.notify_all();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    /// Called right after each answered click, on the GUI thread.
    std::function<void(int clicks)> after_click;

    std::vector<double> latencies() const
    {
        std::lock_guard lock(mutex_);
        return latencies_;
    }

private:
    void run()
    {
        QTabBar* bar = tabs_->tabBar();
        int target = 1;
        std::unique_lock lock(mutex_);
        while (!stop_) {
            answered_.wait_for(lock, std::chrono::milliseconds(period_ms_), [this] { return stop_; });
            if (stop_) {
                break;
            }
            posted_ = Clock::now();
            const QPointF local = centres_[target];
            const QPointF global = globals_[target];
            QCoreApplication::postEvent(bar, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                             Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(bar, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                             Qt::NoButton, Qt::NoModifier));
            // Wait for the answer (a click never answered counts as 2 s).
            if (!answered_.wait_for(lock, std::chrono::seconds(2), [this] { return stop_ || !posted_; })) {
                latencies_.push_back(2000.0);
                posted_.reset();
            }
            target = 1 - target;
            const int clicks = static_cast<int>(latencies_.size());
            if (after_click) {
                QMetaObject::invokeMethod(tabs_, [this, clicks] { after_click(clicks); });
            }
        }
    }

    QTabWidget* tabs_;
    int period_ms_;
    QPoint centres_[2];
    QPoint globals_[2];
    mutable std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<Clock::time_point> posted_;
    std::vector<double> latencies_;
    bool stop_ = false;
    std::thread thread_;
};

// ------------------------------------------------------------ slow events

/// The application object, timing each event it hands to a receiver on the
/// GUI thread: with --trace, deliveries longer than 30 ms are printed.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool trace = false;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!trace || QThread::currentThread() != thread() || depth_ > 0) {
            return QApplication::notify(receiver, event);
        }
        const QEvent::Type type = event->type();
        const Clock::time_point start = Clock::now();
        ++depth_;
        const bool done = QApplication::notify(receiver, event);
        --depth_;
        const double ms = ms_between(start, Clock::now());
        const int nth = ++deliveries_[{receiver, static_cast<int>(type)}];
        if (ms > 30.0) {
            const QObject* parent = receiver->parent();
            std::printf("    slow event: %.1f ms, type %d (delivery %d of its kind to it), to %s in %s\n", ms,
                        static_cast<int>(type), nth, receiver->metaObject()->className(),
                        parent != nullptr ? parent->metaObject()->className() : "-");
        }
        return done;
    }

private:
    int depth_ = 0;
    std::map<std::pair<const QObject*, int>, int> deliveries_;
};

// ------------------------------------------------------------------ report

QString load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

struct Case {
    int channels;
    int rate;
    double duration_s;
};

struct Options {
    double seconds = 12.0;
    bool pulse = false;
    QString shot;
    int only = 0;
    int first_block_runs = 0;
    bool child = false;  ///< one case, run by the bench itself in a process of its own
};

/// Start-to-first-publication times of captures of the "pulse" device.
int first_block(int runs)
{
    int device = -1;
    int channels = 0;
    for (const SoundDeviceInfo& info : sound_devices()->devices()) {
        if (info.name == QLatin1String("pulse") && info.max_input_channels > 0) {
            device = info.index;
            channels = std::min(2, info.max_input_channels);
        }
    }
    if (device < 0) {
        std::printf("no \"pulse\" input device: is a sound server running?\n");
        return 1;
    }
    EquipmentWavHandler handler(device);
    handler.set_wdm_input_channels(channels);
    for (int run = 0; run < runs; ++run) {
        std::atomic<bool> seen{false};
        Clock::time_point first{};
        QObject context;
        QObject::connect(
            &AudioSignalBus::instance(), &AudioSignalBus::audio_received_signal, &context,
            [&](const SampleMatrix&) {
                if (!seen.exchange(true)) {
                    first = Clock::now();
                    handler.set_playing(false);
                }
            },
            Qt::DirectConnection);
        handler.set_playing(true);
        const Clock::time_point start = Clock::now();
        const bool ok = handler.receive_from_equipment_by_wdm(48000, 500);
        std::printf("capture %d: first block after %.0f ms%s\n", run + 1, seen ? ms_between(start, first) : -1.0,
                    ok ? "" : " (the capture failed)");
        std::fflush(stdout);
    }
    return 0;
}

/// Runs the event loop, as the program's does, until `done` (looked at every
/// 5 ms) or `deadline_ms`; false on the deadline.
bool wait_until(const std::function<bool()>& done, int deadline_ms)
{
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    bool met = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            met = true;
            loop.quit();
        }
    });
    QTimer::singleShot(deadline_ms, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return met;
}

void run_case(WavPresenter& presenter, const Case& c, const Options& options, MemorySampler& memory)
{
    WavView* view = presenter.view();
    const QString device = options.pulse ? QStringLiteral("pulse") : QStringLiteral("bench %1").arg(c.channels);
    view->get_ai_equipment_refresh_btn()->click();
    view->get_ai_equipment_combobox()->setCurrentText(device);
    if (view->get_ai_equipment_combobox()->currentText() != device) {
        std::printf("  no capture device \"%s\"\n", qPrintable(device));
        return;
    }
    CheckableListWidget* list = view->get_ai_channel_listwidget();
    if (list->count() == 0) {
        std::printf("  the device lists no channels\n");
        return;
    }
    const int channels = list->count();
    list->check_by_index(0);
    view->get_ai_sample_rate_spin()->setValue(c.rate);
    view->get_ai_duration_spin()->setValue(c.duration_s);
    const long long samples = std::min<long long>(static_cast<long long>(c.rate * c.duration_s), 5LL * c.rate);
    const double buffer_bytes = static_cast<double>(channels) * static_cast<double>(samples) * sizeof(double);

    std::atomic<int> publications{0};
    QObject context;
    QObject::connect(
        &AudioSignalBus::instance(), &AudioSignalBus::audio_received_signal, &context,
        [&publications](const SampleMatrix&) { ++publications; }, Qt::DirectConnection);
    // A new result changes the first row's RMS (the stand-in's sine does not
    // fit the buffer in whole periods, so no two buffers are alike).
    int results = 0;
    QObject::connect(
        view->get_audio_info_table(), &QTableWidget::itemChanged, &context,
        [&results](QTableWidgetItem* item) { results += item->row() == 0 && item->column() == 3 ? 1 : 0; });
    int time_draws = 0;
    int spectrum_draws = 0;
    QObject::connect(view->get_time_signal_chart()->plot(), &QCustomPlot::afterReplot, &context,
                     [&time_draws] { ++time_draws; });
    QObject::connect(view->get_power_spectrum_chart()->plot(), &QCustomPlot::afterReplot, &context,
                     [&spectrum_draws] { ++spectrum_draws; });

    // The GUI thread's pulse: a 10 ms timer, its longest gap.
    double longest_gap = 0.0;
    bool measuring = false;
    Clock::time_point last_tick = Clock::now();
    QTimer pulse;
    pulse.setTimerType(Qt::PreciseTimer);
    pulse.setInterval(10);
    QObject::connect(&pulse, &QTimer::timeout, &context, [&] {
        const Clock::time_point now = Clock::now();
        if (measuring) {
            longest_gap = std::max(longest_gap, ms_between(last_tick, now));
        }
        last_tick = now;
    });

    auto* tabs = view->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    TabClicker clicker(tabs, 300);
    // Two pictures, right after two clicks past the middle of the run: one
    // of each chart tab.
    int shots_taken = 0;
    QElapsedTimer since_start;
    if (!options.shot.isEmpty() && c.channels == 32) {
        clicker.after_click = [&](int) {
            if (shots_taken == 2 || since_start.elapsed() < options.seconds * 500) {
                return;
            }
            QString path = options.shot;
            if (shots_taken++ == 1) {
                const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
                path.insert(dot < 0 ? path.size() : dot, QStringLiteral("-2"));
            }
            measuring = false;  // the grab itself is not the window's work
            const bool saved = view->grab().save(path);
            std::printf("  picture %s %s\n", saved ? "saved to" : "could not be saved to", qPrintable(path));
            last_tick = Clock::now();
            measuring = true;
        };
    }

    QCoreApplication::processEvents();
    const long long before = resident_bytes();
    const HeapUse heap_before = heap_use();
    memory.reset();
    pulse.start();
    ToggleButton* capture = view->get_ai_btn();
    capture->click();  // "Play": the capture starts
    since_start.start();
    measuring = true;
    last_tick = Clock::now();
    clicker.start();
    wait_until([] { return false; }, static_cast<int>(options.seconds * 1000));
    capture->click();  // "Stop"
    const bool ended = wait_until([&] { return !presenter.model()->capture_running(); }, 5000);
    clicker.stop();
    measuring = false;
    pulse.stop();
    const long long peak = std::max(memory.peak(), resident_bytes());
    const HeapUse heap_at_peak = memory.heap_at_peak();
    wait_until([] { return false; }, 1000);
    const long long after = resident_bytes();

    std::vector<double> clicks = clicker.latencies();
    std::sort(clicks.begin(), clicks.end());
    const double slowest = clicks.empty() ? 0.0 : clicks.back();
    const double median = clicks.empty() ? 0.0 : clicks[clicks.size() / 2];
    const double above = static_cast<double>(peak - before);
    const double mb = 1024.0 * 1024.0;

    std::printf("%d x %d S/s, duration %.0f s (%s, buffer %lld samples per channel = %.0f MB), run %.0f s%s\n",
                channels, c.rate, c.duration_s, qPrintable(device), samples, buffer_bytes / mb, options.seconds,
                ended ? "" : " (the capture did not end within 5 s of the stop)");
    std::printf("  publications %d, results shown %d, time-chart replots %d, spectrum replots %d\n",
                publications.load(), results, time_draws, spectrum_draws);
    std::printf("  GUI thread: longest gap of the 10 ms timer %.1f ms -> aim <= 50 ms %s\n", longest_gap,
                verdict(longest_gap <= 50.0));
    std::printf("  clicks: %zu, median %.1f ms, slowest %.1f ms -> aim <= 100 ms %s\n", clicks.size(), median, slowest,
                verdict(!clicks.empty() && slowest <= 100.0));
    std::printf("  resident: %.0f MB before, peak %.0f MB (+%.0f MB = %.2f buffers), %.0f MB 1 s after the stop"
                " -> aim < +%.0f MB %s\n",
                before / mb, peak / mb, above / mb, above / buffer_bytes, after / mb, 4 * buffer_bytes / mb,
                verdict(above < 4 * buffer_bytes));
    std::printf("  heap at the resident peak: in use +%.0f MB (%.2f buffers), held from the system +%.0f MB\n",
                (heap_at_peak.in_use - heap_before.in_use) / mb,
                (heap_at_peak.in_use - heap_before.in_use) / buffer_bytes, (heap_at_peak.held - heap_before.held) / mb);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    TimedApplication app(argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            options.seconds = std::max(2.0, std::atof(argv[++i]));
        } else if (arg == "--pulse") {
            options.pulse = true;
        } else if (arg == "--shot" && i + 1 < argc) {
            options.shot = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--only" && i + 1 < argc) {
            options.only = std::atoi(argv[++i]);
        } else if (arg == "--trace") {
            app.trace = true;
        } else if (arg == "--child") {
            options.child = true;
        } else if (arg == "--first-block" && i + 1 < argc) {
            options.first_block_runs = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds S] [--pulse] [--shot picture.png] [--only 32|16] [--trace]"
                         " | --first-block N\n",
                         argv[0]);
            return 2;
        }
    }
    if (options.first_block_runs > 0) {
        std::printf("machine: %ld cores, load average %s\n", sysconf(_SC_NPROCESSORS_ONLN), qPrintable(load_average()));
        test::SimProgramRoot root;
        AudioSignalBus::instance();
        return first_block(options.first_block_runs);
    }
    plot_options().antialias = true;  // as the program starts
    test::SimProgramRoot root;
    AudioSignalBus::instance();
    if (!options.pulse) {
        set_sound_devices(std::make_shared<PacedSoundDevices>());
    }
    test::ScriptedDongle dongle;
    dongle.on(QStringLiteral(">MODE_GET=?"), {QStringLiteral(">MODE_GET= USB")});  // the sound-device path
    auto api = std::make_shared<ZoltenQAPI>(dongle.pipeline(), dongle.port_name());
    api->connect();

    if (!options.child) {
        std::printf("machine: %u cores (nproc %ld), load average %s\n", std::thread::hardware_concurrency(),
                    sysconf(_SC_NPROCESSORS_ONLN), qPrintable(load_average()));
        std::fflush(stdout);
    }
    if (options.only == 0) {
        WavPresenter presenter(api);
        presenter.view()->get_ai_sample_rate_spin()->setValue(48000);
        struct Size {
            std::size_t channels;
            std::size_t samples;
        };
        for (const Size size : {Size{2, 80000}, Size{8, 1000000}, Size{32, 960000}}) {
            const SampleMatrix buffer = sine_capture(size.channels, size.samples, 48000);
            std::vector<double> ms;
            for (int i = 0; i < 3; ++i) {
                QElapsedTimer clock;
                clock.start();
                emit AudioSignalBus::instance().audio_received_signal(buffer);
                ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
                wait_until([] { return false; }, 300);  // what the window does with it meanwhile
            }
            std::sort(ms.begin(), ms.end());
            std::printf("one received buffer of %zu x %zu samples: GUI thread held %.1f ms (median of 3, max %.1f)\n",
                        size.channels, size.samples, ms[1], ms.back());
        }
        std::fflush(stdout);  // before the cases' processes write theirs
    }

    const Case cases[] = {{32, 192000, 10.0}, {16, 96000, 5.0}};
    if (options.only == 0) {
        // Each case in a process of its own: the memory before a capture is
        // then that of a window that has captured nothing yet.
        for (const Case& c : cases) {
            if (options.pulse && c.channels != 32) {
                continue;
            }
            QStringList arguments = QCoreApplication::arguments().mid(1);
            arguments << QStringLiteral("--only") << QString::number(c.channels) << QStringLiteral("--child");
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), arguments);
            child.waitForFinished(-1);
        }
        std::printf("load average at the end %s\n", qPrintable(load_average()));
        set_sound_devices(nullptr);
        return 0;
    }
    WavPresenter presenter(api);
    presenter.show();
    presenter.view()->resize(1439, 907);
    wait_until([] { return false; }, 300);
    MemorySampler memory;
    for (const Case& c : cases) {
        if (options.only == c.channels && !(options.pulse && c.channels != 32)) {
            run_case(presenter, c, options, memory);
        }
    }
    if (!options.child) {
        std::printf("load average at the end %s\n", qPrintable(load_average()));
    }
    set_sound_devices(nullptr);
    return 0;
}
