// bench_serial: numbered reply lines streamed by the dongle simulator through
// the serial pipeline to both console buses, as the windows receive them,
// with the log written at debug level to a file, as in the program.
//
//   bench_serial [--rate LINES_PER_SECOND | --baud BAUD] [--seconds S] [--log FILE]
//
// By default the dongle sends 10-byte lines ("00000042" CR LF) at the full
// rate of a 921600-baud link: 92160 bytes, 9216 lines per second (10 bits a
// byte on the wire).  --baud B gives the full rate of another link (B / 100
// lines per second); --rate N sends N lines per second.
//
// Prints the lines lost (sent but not received on both buses), the lines
// received out of order, the CPU time of each thread of the program (the
// simulator's own thread apart) and of the whole program, as a share of one
// core, and the largest backlog of line deliveries waiting for the GUI
// thread.  Exits 1 when a line was lost or reordered.

#include "common/serial/serial_manager.h"
#include "dongle_simulator.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/logger.h"
#include "utils/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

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

struct CpuSnapshot {
    double wall = 0.0;
    double process = 0.0;
    std::map<int, double> threads;
};

CpuSnapshot snapshot(const QElapsedTimer& clock)
{
    CpuSnapshot s;
    s.wall = clock.nsecsElapsed() / 1e9;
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
        ++received;
        bool ok = false;
        const qint64 seq = line.toLongLong(&ok);
        if (!ok || seq != next) {
            ++reordered;
        }
        next = ok ? seq + 1 : next;
    }
};

void usage()
{
    std::fprintf(stderr, "usage: bench_serial [--rate LINES_PER_SECOND | --baud BAUD] [--seconds S] [--log FILE]\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // The event loop the program runs on.
    tessara::use_plain_event_loop();
    QCoreApplication app(argc, argv);
    double rate = 921600 / 100.0;
    double seconds = 10.0;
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

    using namespace tessara;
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
    if (!manager.connect_to_device(dongle.port_path(), 921600)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(dongle.port_path()));
        return 1;
    }

    std::atomic<qint64> emitted{0};
    BusCount normal_count;
    BusCount ble_count;
    qint64 max_backlog = 0;
    auto& normal = NormalWidgetSignalBus::instance();
    auto& ble = NormalBLEWidgetSignalBus::instance();
    QObject gui;
    // Counted on the emitting thread, then delivered queued to the GUI thread.
    QObject::connect(
        &normal, &NormalWidgetSignalBus::receive_msg_signal, &normal,
        [&](const QString&, DisplayModeEnum) { ++emitted; }, Qt::DirectConnection);
    QObject::connect(&normal, &NormalWidgetSignalBus::receive_msg_signal, &gui,
                     [&](const QString& line, DisplayModeEnum) {
                         normal_count.add(line);
                         max_backlog = std::max(max_backlog, emitted.load() - normal_count.received);
                     });
    QObject::connect(&ble, &NormalBLEWidgetSignalBus::receive_msg_signal, &gui,
                     [&](const QString& line, DisplayModeEnum) { ble_count.add(line); });

    // The figures are taken over the steady middle of the run.
    const double warm_up = std::min(1.0, seconds / 4);
    QElapsedTimer wall;
    CpuSnapshot start;
    CpuSnapshot end;
    QTimer::singleShot(0, &gui, [&] {
        manager.add_command(QStringLiteral(">BENCH START\r\n"));
        wall.start();
    });
    QTimer::singleShot(static_cast<int>(warm_up * 1000), Qt::PreciseTimer, &gui, [&] { start = snapshot(wall); });
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &gui, [&] {
        end = snapshot(wall);
        manager.add_command(QStringLiteral(">BENCH STOP\r\n"));
    });
    // Then until every line sent has arrived, or 5 s more.
    QTimer drain;
    QObject::connect(&drain, &QTimer::timeout, &gui, [&] {
        const bool stopped = wall.isValid() && wall.elapsed() > seconds * 1000 + 100;
        const bool all_in = normal_count.received >= sent && ble_count.received >= sent;
        if (stopped && (all_in || wall.elapsed() > seconds * 1000 + 5000)) {
            app.quit();
        }
    });
    drain.start(20);
    app.exec();

    const auto names = threads_of_process();
    const double span = end.wall - start.wall;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    double simulator_cpu = 0.0;
    std::printf("dongle: 10-byte lines at %.0f per second (%.0f bytes per second) for %.1f s\n", rate, rate * 10,
                seconds);
    std::printf("lines sent by the dongle:     %lld\n", static_cast<long long>(sent.load()));
    std::printf("lines received, main bus:     %lld\n", static_cast<long long>(normal_count.received));
    std::printf("lines received, BLE bus:      %lld\n", static_cast<long long>(ble_count.received));
    const qint64 lost = sent - std::min(normal_count.received, ble_count.received);
    const qint64 reordered = std::max(normal_count.reordered, ble_count.reordered);
    std::printf("lines lost:                   %lld\n", static_cast<long long>(lost));
    std::printf("lines reordered:              %lld\n", static_cast<long long>(reordered));
    std::printf("largest GUI-thread backlog:   %lld queued line deliveries\n", static_cast<long long>(max_backlog));
    std::printf("CPU over %.2f s of steady streaming (%% of one core; %ld cores online):\n", span, cores);
    for (const auto& [tid, cpu_end] : end.threads) {
        const auto at = start.threads.find(tid);
        const double cpu = cpu_end - (at == start.threads.end() ? 0.0 : at->second);
        if (simulator_threads.count(tid)) {
            simulator_cpu += cpu;
            continue;
        }
        const auto name = names.count(tid) ? names.at(tid) : std::string("(ended)");
        const char* role = tid == getpid() ? " (GUI thread)" : "";
        std::printf("  thread %-7d %-18s %6.2f %%%s\n", tid, name.c_str(), 100.0 * cpu / span, role);
    }
    const double program = (end.process - start.process) - simulator_cpu;
    std::printf("  the program (all its threads):   %6.2f %%\n", 100.0 * program / span);
    std::printf("  the dongle simulator (not counted): %6.2f %%\n", 100.0 * simulator_cpu / span);
    manager.stop();
    dongle.stop();
    tessara::logging::close_file_log();
    return lost == 0 && reordered == 0 ? 0 : 1;
}
