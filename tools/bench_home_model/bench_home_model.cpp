// Timings of the main window's model against the dongle simulator:
//   - the port probe over 16 silent terminals and one dongle at 9600 baud;
//   - a full connection refresh (real quiet time of the pipeline);
//   - the processor time of the classic search worker over a 10 s search
//     whose dongle reports a device line every 20 ms.
// Prints figures; never fails on a time.  The model's audio handlers load the
// Calderix build on the simulated bus from a temporary program root.

#include "checkout_paths.h"
#include "common/console/message.h"
#include "dongle_simulator.h"
#include "models/home/home_model.h"
#include "models/home/refresh_connection_info_thread.h"
#include "models/home/search_classic_blue_thread.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "tavrelle/future.h"
#include "utils/singleton.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace tessara;

namespace {

// Polls `done` on the calling thread and handles that thread's events between polls. It returns
// silently both on success and on timeout, so a caller that must tell them apart has to look at
// its own condition afterwards.
void wait_until(const std::function<bool()>& done, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeout_ms) {
        // `main` never enters `exec()`, so slots queued to the main thread run only here; without
        // this call a flag set by a queued signal would never change.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // `processEvents` returns at once when nothing is pending, so this pause keeps the loop
        // from using a whole core beside the work being timed.
        QThread::msleep(1);
    }
}

/// Processor seconds of the thread named `name` in this process.
double thread_cpu_seconds(const QString& name)
{
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        // Linux keeps at most 15 characters of a thread name, so a longer `name` would never
        // match.
        if (!comm.open(QIODevice::ReadOnly) || QString::fromUtf8(comm.readAll()).trimmed() != name) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(stat.readAll());
        // The name in parentheses may itself hold spaces, so splitting starts after the last ')'.
        // Skipping ") " makes index 0 field 3 of the line, hence index 11 is field 14.
        const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        // utime and stime are fields 14 and 15 of the whole line.
        return (fields.value(11).toDouble() + fields.value(12).toDouble()) / static_cast<double>(ticks);
    }
    // No thread of that name could be read, for instance because it has not started or has already
    // ended.
    return -1.0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("dependences"));
    QFile::link(QString::fromUtf8(CALDERIX_SIM_LIBRARY_PATH),
                root.filePath(QStringLiteral("dependences/libCalderix.so")));
    // Set before the model is built, so that its audio handlers find the linked library under this
    // root.
    qputenv("TESSARA_ROOT", root.path().toUtf8());

    HomeModel model;

    // ---------------------------------------------------------------- probe
    {
        // Owns the simulators until the block ends, so that every listed port stays open during
        // the probe.
        std::vector<std::unique_ptr<sim::DongleSimulator>> sims;
        QList<SerialPortInfo> ports;
        for (int i = 0; i < 17; ++i) {
            auto s = std::make_unique<sim::DongleSimulator>(sim::DongleKind::Zolten);
            s->install_default_rules();
            // Indices 0 to 15 stay silent; 16, the last port listed, is the one that answers.
            if (i < 16) {
                s->set_silent(true);
            } else {
                s->set_line_rate(9600);
            }
            s->start();
            ports.append({.name = s->port_path(), .description = QStringLiteral("USB Serial")});
            sims.push_back(std::move(s));
        }
        // The lister holds its own copy of `ports`, since the model outlives this block.
        model.set_port_lister([ports] { return ports; });
        QElapsedTimer timer;
        timer.start();
        auto future = tavrelle::make_future(nullptr, [&model] { return model.get_all_sn(); });
        future->start();
        wait_until([&] { return future->done(); }, 60000);
        const auto found = future->result(0);
        std::printf("probe, 16 silent ports + 1 dongle at 9600 baud: %.3f s, %lld found\n", timer.nsecsElapsed() / 1e9,
                    static_cast<long long>(found.size()));
    }

    // ---------------------------------------------------------------- refresh and search
    sim::DongleSimulator dongle(sim::DongleKind::Zolten);
    dongle.install_default_rules();
    // One line per 20 ms gives about 500 in 10 s, well before the address wraps at 4096, so each
    // line names a new device: n = 255 gives A1B2C3D400ff and "Bench 255".
    dongle.add_stream(
        QStringLiteral(">SEARCH=5"), QStringLiteral(">SEARCH STOP"),
        [](int n) {
            return QStringLiteral("DEVICE=A1B2C3D4%1 RSSI=-45 NAME=Bench %2 CLASS=240404")
                .arg(n % 4096, 4, 16, QLatin1Char('0'))
                .arg(n % 4096);
        },
        20);
    dongle.start();
    model.connect_equipment(dongle.port_path());
    {
        RefreshConnectionInfoThread runner(
            &model, BlueVO(QStringLiteral("A1B2C3D4E5F6"), -45, QStringLiteral("Bench"), QStringLiteral("240404")));
        bool done = false;
        QObject context;
        // `context` lives on the main thread, so a signal from the runner's thread is queued and
        // `done` needs no lock. It latches on the first `false`; the `true` at the start leaves it
        // unset.
        QObject::connect(&runner, &RefreshConnectionInfoThread::running_signal, &context,
                         [&done](bool running) { done = done || !running; });
        QElapsedTimer timer;
        timer.start();
        runner.start();
        wait_until([&] { return done; }, 120000);
        std::printf("full connection refresh: %.3f s\n", timer.nsecsElapsed() / 1e9);
    }
    {
        QObject context;
        auto& bus = NormalWidgetSignalBus::instance();
        QObject::connect(&bus, &NormalWidgetSignalBus::receive_msg_signal, &context,
                         [](const QString& text, DisplayModeEnum mode) {
                             singleton<Message>().add_message(text, std::nullopt, mode);
                         });
        home_model::SearchBlueThread worker(model.get_api());
        // Must precede `start()`: Qt names the system thread from the object name as it starts,
        // and `thread_cpu_seconds` searches by that name.
        worker.setObjectName(QStringLiteral("BenchSearch"));
        int lists = 0;
        QObject::connect(&worker, &home_model::SearchBlueThread::blue_found_signal, &context,
                         [&lists](const QList<BlueVO>&) { ++lists; });
        worker.start();
        QElapsedTimer timer;
        timer.start();
        double cpu = 0.0;
        // The condition also samples: the thread's /proc entry vanishes when it ends, so the
        // running total is read on each poll and the last value kept. The 10 s test ends the wait;
        // 11 s is only a backstop.
        wait_until(
            [&] {
                cpu = thread_cpu_seconds(QStringLiteral("BenchSearch"));
                return timer.elapsed() >= 10000;
            },
            11000);
        worker.force_stop();
        std::printf("search worker over %.1f s: %.3f s of processor time, %d lists, %lld lines streamed\n",
                    timer.nsecsElapsed() / 1e9, cpu, lists, static_cast<long long>(dongle.lines_streamed()));
    }
    // The model lets go of the port before the simulator behind it stops.
    model.disconnect_api();
    dongle.stop();
    SerialPipeline::instance().close();
    return 0;
}
