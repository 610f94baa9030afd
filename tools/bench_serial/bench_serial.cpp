// bench_serial: numbered reply lines streamed by the dongle simulator through
// the serial pipeline to both consoles, as the windows receive them, with the
// log written at debug level to a file, as in the program.
//
//   bench_serial [--rate LINES_PER_SECOND | --baud BAUD] [--seconds S] [--log FILE]
//                [--count-only | --text-views]
//   bench_serial --check [--seconds S]
//
// By default the dongle sends 10-byte lines ("00000042" CR LF) at the full
// rate of a 921600-baud link: 92160 bytes, 9216 lines per second (10 bits a
// byte on the wire).  --baud B gives the full rate of another link (B / 100
// lines per second); --rate N sends N lines per second.
//
// Each console does with a line what the windows' consoles do with the
// console log: the line is added (once for both, as the consoles add it) and
// each console makes the entry's text form; the text view itself is left out
// (bench_console measures it).  --count-only leaves the console log out too:
// the consoles only count the lines.  --text-views shows two console views on
// the offscreen platform, each under the windows' own console code
// (ConsoleDock: the newest 100 lines, following the newest, one edit of the
// view per batch of lines), to show what real consoles cost and whether the
// GUI thread keeps up with them; it prints its aims with "met" or "NOT met".
//
// Prints the lines lost (sent but not received on both buses), the lines
// received out of order, the CPU time of each thread of the program (the
// simulator's own thread apart) and of the whole program as a share of one
// core, the largest number of lines waiting for the GUI thread, how late the
// GUI thread answered a click (an event posted to it every 100 ms), and the
// machine's load average beside the figures.  Exits 1 when a line was lost
// or reordered.
//
// --check runs the full rate and then 1000 lines a second and exits 1 unless
// both meet their aims: 0 lost or reordered, the whole program at most 5 % of
// one core at the full rate and at most 2 % at 1000 lines a second, every
// click answered within 100 ms.  It then runs the full rate with the two
// console views and exits 1 unless 0 are lost or reordered, the GUI thread's
// backlog stays within the lines of one second and every click is answered
// within 100 ms; that run's share of a core is printed beside its 5 % aim but
// does not decide.  The shares hold on an otherwise idle machine: judge a
// miss by the load average printed beside it.

#include "common/console/message.h"
#include "common/serial/serial_manager.h"
#include "cores/constants.h"
#include "dongle_simulator.h"
#include "presenters/console_dock.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/logger.h"
#include "utils/process.h"
#include "utils/singleton.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace tessara;

constexpr double kFullRate = 921600 / 100.0;
constexpr double kLowRate = 1000.0;
constexpr double kFullRateAim = 5.0;  // % of one core
constexpr double kLowRateAim = 2.0;
constexpr double kClickAimMs = 100.0;
constexpr auto kClickInterval = std::chrono::milliseconds(100);

/// The threads of this process: id -> name.
std::map<int, std::string> threads_of_process()
{
    std::map<int, std::string> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        std::string name;
        if (comm.open(QIODevice::ReadOnly)) {
            name = comm.readAll().trimmed().toStdString();
        }
        out[tid.toInt()] = name;
    }
    return out;
}

/// Seconds a thread of this process has run on a processor (0 when it has ended).
double thread_cpu_seconds(int tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0.0;
    }
    return stat.readAll().split(' ').value(0).toDouble() / 1e9;
}

/// Seconds the whole process has run on processors, ended threads included.
double process_cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

/// The machine's load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
std::string load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) {
        return "unknown";
    }
    const QList<QByteArray> fields = file.readAll().split(' ');
    return (fields.value(0) + " " + fields.value(1) + " " + fields.value(2)).toStdString();
}

struct CpuSnapshot {
    double wall = 0.0;
    double process = 0.0;
    std::map<int, double> threads;
};

CpuSnapshot snapshot(const QElapsedTimer& clock)
{
    CpuSnapshot s;
    s.wall = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    s.process = process_cpu_seconds();
    for (const auto& [tid, name] : threads_of_process()) {
        s.threads[tid] = thread_cpu_seconds(tid);
    }
    return s;
}

/// Counts the numbered lines of one bus, in the order they arrive.
struct BusCount {
    qint64 received = 0;
    qint64 reordered = 0;
    qint64 next = 0;

    void add(const QString& line)
    {
        // Read by hand: the count is to cost next to nothing beside the work measured.
        ++received;
        qint64 seq = 0;
        bool ok = !line.isEmpty();
        for (const QChar c : line) {
            ok = ok && c >= u'0' && c <= u'9';
            seq = seq * 10 + (c.unicode() - u'0');
        }
        if (!ok || seq != next) {
            ++reordered;
        }
        next = ok ? seq + 1 : next;
    }
};

/// Posts an event to the GUI thread every kClickInterval, as a click comes
/// in, and keeps how late each was handled.
class ClickProbe {
public:
    explicit ClickProbe(QObject* gui) : gui_(gui)
    {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "ClickProbe");
            std::unique_lock lock(mutex_);
            while (!cv_.wait_for(lock, kClickInterval, [this] { return stop_; })) {
                const auto posted = std::chrono::steady_clock::now();
                QMetaObject::invokeMethod(
                    gui_,
                    [this, posted] {
                        const double late =
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted)
                                .count();
                        std::lock_guard inner(mutex_);
                        if (counting_) {
                            latencies_.push_back(late);
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
    }
    ~ClickProbe()
    {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    void count(bool on)
    {
        std::lock_guard lock(mutex_);
        counting_ = on;
    }
    /// The largest and the 99th-percentile delay, ms, and the number of clicks.
    std::tuple<double, double, std::size_t> figures()
    {
        std::lock_guard lock(mutex_);
        std::vector<double> sorted = latencies_;
        std::sort(sorted.begin(), sorted.end());
        if (sorted.empty()) {
            return {0.0, 0.0, 0};
        }
        return {sorted.back(), sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)], sorted.size()};
    }

private:
    QObject* gui_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool stop_ = false;
    bool counting_ = false;
    std::vector<double> latencies_;
    std::thread thread_;
};

struct RunResult {
    double rate = 0.0;
    qint64 lost = 0;
    qint64 reordered = 0;
    double program_share = 0.0;  // % of one core
    double click_max_ms = 0.0;
    qint64 largest_backlog = 0;
    std::string load_before;
    std::string load_after;
};

/// How the consoles take each line.
enum class Consoles { CountOnly, ConsoleLog, TextViews };

/// The aims of a run with the console views, each with "met" or "NOT met";
/// true when those that decide (lost, reordered, backlog, clicks) are met.
bool print_view_aims(const RunResult& r)
{
    const auto bound = static_cast<qint64>(r.rate);  // the lines of one second
    const bool whole = r.program_share <= kFullRateAim;
    const bool none_lost = r.lost == 0 && r.reordered == 0;
    const bool bounded = r.largest_backlog <= bound;
    const bool clicks = r.click_max_ms <= kClickAimMs;
    const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    std::printf("aims with the console views (load average %s, %ld cores):\n", r.load_after.c_str(),
                sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("  %-8s the whole program at most %.0f %% of one core: %.2f %%\n", verdict(whole), kFullRateAim,
                r.program_share);
    std::printf("  %-8s GUI-thread backlog bounded (at most %lld lines, one second's): largest %lld\n",
                verdict(bounded), static_cast<long long>(bound), static_cast<long long>(r.largest_backlog));
    std::printf("  %-8s every click answered within %.0f ms: at most %.1f ms\n", verdict(clicks), kClickAimMs,
                r.click_max_ms);
    std::printf("  %-8s 0 lines lost or reordered: %lld lost, %lld reordered\n", verdict(none_lost),
                static_cast<long long>(r.lost), static_cast<long long>(r.reordered));
    return none_lost && bounded && clicks;
}

RunResult run_stream(QCoreApplication& app, double rate, double seconds, Consoles consoles)
{
    RunResult result;
    result.rate = rate;
    result.load_before = load_average();
    // A tick every millisecond carries the lines due by then, so any rate is
    // kept on average without drifting.
    std::atomic<qint64> sent{0};
    sim::DongleSimulator dongle(sim::DongleKind::Zolten);
    dongle.add_stream(
        QStringLiteral(">BENCH START"), QStringLiteral(">BENCH STOP"),
        [rate, &sent](int tick) {
            const auto due = static_cast<qint64>(std::floor((tick + 1) * rate / 1000.0));
            QString out;
            for (qint64 n = sent.load(); n < due; ++n) {
                if (!out.isEmpty()) {
                    out += QStringLiteral("\r\n");
                }
                out += QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
            }
            sent = std::max(sent.load(), due);
            return out;  // empty: a blank line, which the pipeline drops
        },
        1);
    const auto before_sim = threads_of_process();
    dongle.start();
    std::set<int> simulator_threads;
    for (const auto& [tid, name] : threads_of_process()) {
        if (!before_sim.count(tid)) {
            simulator_threads.insert(tid);
        }
    }

    SerialManager manager;
    if (!manager.connect_to_device(dongle.port_path(), ZOLTEN_DEFAULT_BAUDRATE)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(dongle.port_path()));
        std::exit(1);
    }

    BusCount normal_count;
    BusCount ble_count;
    std::size_t text_forms = 0;
    auto& normal = NormalWidgetSignalBus::instance();
    auto& ble = NormalBLEWidgetSignalBus::instance();
    Message& log = singleton<Message>();
    log.clear();
    const std::uint64_t entries_before = log.last_number();
    QObject gui;
    std::unique_ptr<QTextEdit> main_view;
    std::unique_ptr<QTextEdit> ble_view;
    std::unique_ptr<ConsoleDock> main_dock;
    std::unique_ptr<ConsoleDock> ble_dock;
    if (consoles == Consoles::TextViews) {
        for (auto [view, dock] : {std::pair{&main_view, &main_dock}, std::pair{&ble_view, &ble_dock}}) {
            // As the windows' consoles are made and fed.
            *view = std::make_unique<QTextEdit>();
            (*view)->setReadOnly(true);
            (*view)->setUndoRedoEnabled(false);
            (*view)->setContextMenuPolicy(Qt::NoContextMenu);
            (*view)->setLineWrapMode(QTextEdit::NoWrap);
            (*view)->resize(700, 300);
            (*view)->show();
            *dock = std::make_unique<ConsoleDock>(log, ConsoleDock::Widgets{.view = view->get()},
                                                  ConsoleDock::Options{.newest_lines = Message::MAX_MESSAGE_NUMBER});
        }
    }
    // Each console: the line into the console log, then the newest entry's
    // text form (shown in the console's view, with views).
    const auto console = [&log, &text_forms, consoles](const QString& line, ConsoleDock* dock) {
        if (consoles == Consoles::CountOnly || !log.add_received_message(line)) {
            return;
        }
        if (dock != nullptr) {
            ++text_forms;
            dock->refresh();
        } else if (const std::optional<MessageEntry> newest = log.lastest_msg()) {
            text_forms += static_cast<std::size_t>(newest->to_string().size() > 0);
        }
    };
    const auto main_console = QObject::connect(&normal, &NormalWidgetSignalBus::receive_msg_signal, &gui,
                                               [&](const QString& line, DisplayModeEnum) {
                                                   normal_count.add(line);
                                                   console(line, main_dock.get());
                                               });
    const auto ble_console = QObject::connect(&ble, &NormalBLEWidgetSignalBus::receive_msg_signal, &gui,
                                              [&](const QString& line, DisplayModeEnum) {
                                                  ble_count.add(line);
                                                  console(line, ble_dock.get());
                                              });

    const auto before_probe = threads_of_process();
    ClickProbe clicks(&gui);
    std::set<int> bench_threads;  // the probe's: the bench's own, not counted
    for (const auto& [tid, name] : threads_of_process()) {
        if (!before_probe.count(tid)) {
            bench_threads.insert(tid);
        }
    }
    // The figures are taken over the steady middle of the run.
    const double warm_up = std::min(1.0, seconds / 4);
    QElapsedTimer wall;
    CpuSnapshot start;
    CpuSnapshot end;
    QTimer::singleShot(0, &gui, [&] {
        manager.add_command(QStringLiteral(">BENCH START\r\n"));
        wall.start();
    });
    qint64 lines_at_start = 0;
    qint64 lines_at_end = 0;
    QTimer::singleShot(static_cast<int>(warm_up * 1000), Qt::PreciseTimer, &gui, [&] {
        start = snapshot(wall);
        lines_at_start = normal_count.received;
        clicks.count(true);
    });
    // After the figures, until every line sent has arrived, or 5 s more.  The
    // look runs only then: a timer of the bench's own on the GUI thread during
    // the streaming would be counted as the program's.
    QTimer drain;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &gui, [&] {
        end = snapshot(wall);
        lines_at_end = normal_count.received;
        clicks.count(false);
        manager.add_command(QStringLiteral(">BENCH STOP\r\n"));
        drain.start(20);
    });
    QObject::connect(&drain, &QTimer::timeout, &gui, [&] {
        const bool stopped = wall.isValid() && wall.elapsed() > seconds * 1000 + 100;
        const bool all_in = normal_count.received >= sent && ble_count.received >= sent;
        if (stopped && (all_in || wall.elapsed() > seconds * 1000 + 5000)) {
            app.quit();
        }
    });
    app.exec();
    result.load_after = load_average();

    const auto names = threads_of_process();
    const double span = end.wall - start.wall;
    double simulator_cpu = 0.0;
    double probe_cpu = 0.0;
    std::printf("dongle: 10-byte lines at %.0f per second (%.0f bytes per second) for %.1f s\n", rate, rate * 10,
                seconds);
    std::printf("lines sent by the dongle:     %lld\n", static_cast<long long>(sent.load()));
    std::printf("lines received, main bus:     %lld\n", static_cast<long long>(normal_count.received));
    std::printf("lines received, BLE bus:      %lld\n", static_cast<long long>(ble_count.received));
    result.lost = sent - std::min(normal_count.received, ble_count.received);
    result.reordered = std::max(normal_count.reordered, ble_count.reordered);
    std::printf("lines lost:                   %lld\n", static_cast<long long>(result.lost));
    std::printf("lines reordered:              %lld\n", static_cast<long long>(result.reordered));
    std::printf("console log entries made:     %lld (one per line; %zu text forms)\n",
                static_cast<long long>(log.last_number() - entries_before), text_forms);
    result.largest_backlog = manager.polling_handler().gui_backlog().largest;
    std::printf("largest GUI-thread backlog:   %lld lines waiting to be emitted on the GUI thread\n",
                static_cast<long long>(result.largest_backlog));
    const auto [click_max, click_p99, click_count] = clicks.figures();
    result.click_max_ms = click_max;
    std::printf("click answered after:         at most %.1f ms (99 %% within %.1f ms, %zu clicks)\n", click_max,
                click_p99, click_count);
    std::printf("CPU over %.2f s of steady streaming, %lld lines (%% of one core; %ld cores online):\n", span,
                static_cast<long long>(lines_at_end - lines_at_start), sysconf(_SC_NPROCESSORS_ONLN));
    for (const auto& [tid, cpu_end] : end.threads) {
        const auto at = start.threads.find(tid);
        const double cpu = cpu_end - (at == start.threads.end() ? 0.0 : at->second);
        if (simulator_threads.count(tid)) {
            simulator_cpu += cpu;
            continue;
        }
        if (bench_threads.count(tid)) {
            probe_cpu += cpu;
            continue;
        }
        const auto name = names.count(tid) ? names.at(tid) : std::string("(ended)");
        const char* role = tid == getpid() ? " (GUI thread)" : "";
        std::printf("  thread %-7d %-18s %6.2f %%%s\n", tid, name.c_str(), 100.0 * cpu / span, role);
    }
    const double program = (end.process - start.process) - simulator_cpu - probe_cpu;
    result.program_share = 100.0 * program / span;
    std::printf("  the program (all its threads):   %6.2f %%\n", result.program_share);
    std::printf("  not counted: the dongle simulator %.2f %%, the click probe %.2f %%\n", 100.0 * simulator_cpu / span,
                100.0 * probe_cpu / span);
    std::printf("load average before / after:  %s / %s\n", result.load_before.c_str(), result.load_after.c_str());
    if (consoles == Consoles::TextViews) {
        print_view_aims(result);
    }
    QObject::disconnect(main_console);
    QObject::disconnect(ble_console);
    manager.stop();
    dongle.stop();
    return result;
}

/// The verdict of --check for one run; true when the aims are met.
bool judge(const char* what, const RunResult& r, double aim)
{
    const bool met = r.lost == 0 && r.reordered == 0 && r.program_share <= aim && r.click_max_ms <= kClickAimMs;
    std::printf("%s: %s: %.2f %% of one core (aim %.0f %%), %lld lost, %lld reordered, clicks within %.1f ms "
                "(aim %.0f ms); load average %s, %ld cores\n",
                met ? "met" : "MISSED", what, r.program_share, aim, static_cast<long long>(r.lost),
                static_cast<long long>(r.reordered), r.click_max_ms, kClickAimMs, r.load_after.c_str(),
                sysconf(_SC_NPROCESSORS_ONLN));
    return met;
}

void usage()
{
    std::fprintf(stderr, "usage: bench_serial [--rate LINES_PER_SECOND | --baud BAUD] [--seconds S] [--log FILE] "
                         "[--count-only | --text-views]\n"
                         "       bench_serial --check [--seconds S] [--log FILE]\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // The event loop the program runs on.
    tessara::use_plain_event_loop();
    // Console views (--text-views, and a run of --check) need widgets.
    bool widgets = false;
    for (int i = 1; i < argc; ++i) {
        widgets = widgets || !std::strcmp(argv[i], "--text-views") || !std::strcmp(argv[i], "--check");
    }
    if (widgets && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::unique_ptr<QCoreApplication> application =
        widgets ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    double rate = kFullRate;
    double seconds = 10.0;
    bool check = false;
    Consoles consoles = Consoles::ConsoleLog;
    QString log_file;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rate") && i + 1 < argc) {
            rate = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--baud") && i + 1 < argc) {
            rate = std::atof(argv[++i]) / 100.0;
        } else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--log") && i + 1 < argc) {
            log_file = QString::fromLocal8Bit(argv[++i]);
        } else if (!std::strcmp(argv[i], "--check")) {
            check = true;
        } else if (!std::strcmp(argv[i], "--count-only")) {
            consoles = Consoles::CountOnly;
        } else if (!std::strcmp(argv[i], "--text-views")) {
            consoles = Consoles::TextViews;
        } else {
            usage();
            return 2;
        }
    }
    if (!(rate > 0) || !(seconds > 0)) {
        usage();
        return 2;
    }
    QTemporaryDir tmp;
    if (log_file.isEmpty()) {
        log_file = QDir(tmp.path()).filePath(QStringLiteral("log.log"));
    }
    if (!tessara::logging::open_file_log(log_file.toStdString())) {
        return 1;
    }

    int status = 0;
    if (check) {
        const RunResult full = run_stream(app, kFullRate, seconds, Consoles::ConsoleLog);
        std::printf("\n");
        const RunResult low = run_stream(app, kLowRate, seconds, Consoles::ConsoleLog);
        std::printf("\n");
        std::printf("9216 lines/s with the two console views:\n");
        const RunResult views = run_stream(app, kFullRate, seconds, Consoles::TextViews);
        std::printf("\n");
        const bool full_met = judge("9216 lines/s", full, kFullRateAim);
        const bool low_met = judge("1000 lines/s", low, kLowRateAim);
        const bool views_met = print_view_aims(views);
        status = full_met && low_met && views_met ? 0 : 1;
    } else {
        const RunResult r = run_stream(app, rate, seconds, consoles);
        status = r.lost == 0 && r.reordered == 0 ? 0 : 1;
    }
    tessara::logging::close_file_log();
    return status;
}
