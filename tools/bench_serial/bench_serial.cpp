// bench_serial: reply lines streamed by the dongle simulator through the
// serial pipeline to both console buses, as the windows receive them.
//
//   bench_serial [--rate LINES_PER_SECOND] [--seconds S] [--log FILE]
//
// Prints the lines lost (sent by the dongle but not received on both
// buses), the CPU time of the port thread, and the largest backlog of queued
// line deliveries waiting for the GUI thread.  The log is written to a file
// (a temporary one by default), as in the program.

#include "common/serial/serial_manager.h"
#include "dongle_simulator.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <pthread.h>
#include <time.h>

namespace {
double thread_cpu_seconds(pthread_t thread)
{
    clockid_t id;
    if (pthread_getcpuclockid(thread, &id) != 0) {
        return -1;
    }
    timespec ts{};
    clock_gettime(id, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rate = 1000;
    double seconds = 10.0;
    QString log_file;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rate") && i + 1 < argc) {
            rate = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--log") && i + 1 < argc) {
            log_file = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_serial [--rate N] [--seconds S] [--log FILE]\n");
            return 2;
        }
    }
    QTemporaryDir tmp;
    if (log_file.isEmpty()) {
        log_file = QDir(tmp.path()).filePath(QStringLiteral("log.log"));
    }
    tessara::logging::open_file_log(log_file.toStdString());

    using namespace tessara;
    sim::DongleSimulator dongle(sim::DongleKind::Zolten);
    const int interval_ms = std::max(1, 1000 / std::max(1, rate));
    const int per_tick = std::max(1, rate * interval_ms / 1000);
    dongle.add_stream(
        QStringLiteral(">BENCH START"), QStringLiteral(">BENCH STOP"),
        [per_tick](int n) {
            QString out;
            for (int k = 0; k < per_tick; ++k) {
                if (k > 0) {
                    out += QStringLiteral("\r\n");
                }
                out += QStringLiteral("RSSI:-%1 SEQ=%2 DEVICE=A1B2C3D4E5F6 NAME=Bench Headset")
                           .arg(40 + n % 50)
                           .arg(n * per_tick + k);
            }
            return out;
        },
        interval_ms);
    dongle.start();

    SerialManager manager;
    std::atomic<pthread_t> port_thread{};
    std::atomic<bool> have_thread{false};
    manager.data_distributor().subscribe(DataDistributor::LineConsumer([&](const QString&) {
        if (!have_thread.exchange(true)) {
            port_thread = pthread_self();
        }
    }));
    if (!manager.connect_to_device(dongle.port_path(), 921600)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(dongle.port_path()));
        return 1;
    }

    std::atomic<qint64> emitted{0};
    qint64 delivered_normal = 0;
    qint64 delivered_ble = 0;
    qint64 max_backlog = 0;
    qint64 out_of_order = 0;
    qint64 next_seq = 0;
    auto& normal = NormalWidgetSignalBus::instance();
    auto& ble = NormalBLEWidgetSignalBus::instance();
    QObject gui;
    // Counted on the emitting thread, then delivered queued to the GUI thread.
    QObject::connect(
        &normal, &NormalWidgetSignalBus::receive_msg_signal, &normal,
        [&](const QString&, DisplayModeEnum) { ++emitted; }, Qt::DirectConnection);
    QObject::connect(&normal, &NormalWidgetSignalBus::receive_msg_signal, &gui,
                     [&](const QString& line, DisplayModeEnum) {
                         ++delivered_normal;
                         const auto at = line.indexOf(QStringLiteral("SEQ="));
                         if (at >= 0) {
                             const qint64 seq = line.mid(at + 4).section(QLatin1Char(' '), 0, 0).toLongLong();
                             if (seq != next_seq) {
                                 ++out_of_order;
                             }
                             next_seq = seq + 1;
                         }
                         max_backlog = std::max(max_backlog, emitted.load() - delivered_normal);
                     });
    QObject::connect(&ble, &NormalBLEWidgetSignalBus::receive_msg_signal, &gui,
                     [&](const QString&, DisplayModeEnum) { ++delivered_ble; });
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &gui,
                     [&] { max_backlog = std::max(max_backlog, emitted.load() - delivered_normal); });
    sampler.start(5);

    double cpu_start = -1;
    QElapsedTimer wall;
    QTimer::singleShot(0, &gui, [&] {
        manager.add_command(QStringLiteral(">BENCH START\r\n"));
        wall.start();
    });
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &gui,
                       [&] { manager.add_command(QStringLiteral(">BENCH STOP\r\n")); });
    QTimer::singleShot(200, &gui, [&] {
        if (have_thread) {
            cpu_start = thread_cpu_seconds(port_thread);
        }
    });
    QTimer::singleShot(static_cast<int>(seconds * 1000) + 1500, &app, &QCoreApplication::quit);
    app.exec();

    const double cpu_end = have_thread ? thread_cpu_seconds(port_thread) : -1;
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const qint64 sent = dongle.lines_streamed() * per_tick;
    std::printf("lines sent by the dongle:     %lld (%.0f per second over %.1f s)\n", static_cast<long long>(sent),
                sent / std::max(0.001, seconds), seconds);
    std::printf("lines received, main bus:     %lld\n", static_cast<long long>(delivered_normal));
    std::printf("lines received, BLE bus:      %lld\n", static_cast<long long>(delivered_ble));
    std::printf("lines lost:                   %lld\n",
                static_cast<long long>(sent - std::min(delivered_normal, delivered_ble)));
    std::printf("lines out of order:           %lld\n", static_cast<long long>(out_of_order));
    if (cpu_start >= 0 && cpu_end >= 0) {
        const double cpu = cpu_end - cpu_start;
        std::printf("port thread CPU time:         %.3f s (%.1f %% of %.1f s)\n", cpu, 100.0 * cpu / (elapsed - 0.2),
                    elapsed - 0.2);
    }
    std::printf("largest GUI-thread backlog:   %lld queued line deliveries\n", static_cast<long long>(max_backlog));
    manager.stop();
    dongle.stop();
    tessara::logging::close_file_log();
    return sent == std::min(delivered_normal, delivered_ble) ? 0 : 1;
}
