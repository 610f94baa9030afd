// The main window's console under a long run of received lines:
//   - the console alone (log entry and console view), fed system lines,
//     which reach nothing else;
//   - every handler of a received line (AVRCP counters, idle check, console,
//     sample-rate reader), as the serial layer's signal reaches them.
// For each, prints the time per line over the first and the last thousand
// lines and the growth of the resident memory.  Runs on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise; never fails on a time.
//
//   bench_console [lines=50000]

#include "checkout_paths.h"
#include "common/console/message.h"
#include "presenters/home_presenter.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/singleton.h"
#include "views/home_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace tessara;

namespace {

/// Resident memory of this process in KiB (VmRSS), -1 when unknown.
long resident_kib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

/// What a dongle says during a session: key events, rate reports, status.
QString line_of(int i)
{
    switch (i % 8) {
    case 0: return QStringLiteral("KEY=PLAY");
    case 1: return QStringLiteral("SAMPLE_RATE=48000");
    case 2: return QStringLiteral("mSBC 16K");
    case 3: return QStringLiteral("RSSI=-%1").arg(40 + i % 30);
    default: return QStringLiteral("STATUS=CONNECTED A2DP SBC LINE %1").arg(i);
    }
}

void run(const char* name, int lines, const std::function<void(const QString&)>& deliver)
{
    singleton<Message>().clear();
    QCoreApplication::processEvents();
    const long before = resident_kib();
    QElapsedTimer timer;
    double first_us = 0.0;
    double last_us = 0.0;
    const int window = std::min(1000, lines);
    for (int i = 0; i < lines; ++i) {
        if (i == 0 || i == lines - window) {
            timer.start();
        }
        deliver(line_of(i));
        if (i == window - 1) {
            first_us = static_cast<double>(timer.nsecsElapsed()) / 1e3 / window;
        }
        if (i == lines - 1) {
            last_us = static_cast<double>(timer.nsecsElapsed()) / 1e3 / window;
        }
        if (i % 500 == 0) {
            QCoreApplication::processEvents();  // let the view lay out and paint as it would
        }
    }
    QCoreApplication::processEvents();
    const long after = resident_kib();
    std::printf("%-34s %7d lines  first %d: %8.1f us/line  last %d: %8.1f us/line  memory +%ld KiB\n", name, lines,
                window, first_us, window, last_us, after - before);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    QTemporaryDir root;
    QTemporaryDir home;
    QDir(root.path()).mkpath(QStringLiteral("dependences"));
    QFile::link(QString::fromUtf8(CALDERIX_SIM_LIBRARY_PATH),
                root.filePath(QStringLiteral("dependences/libCalderix.so")));
    QFile::copy(QString::fromUtf8(tessara::test::path_in(TESSARA_SOURCE_DEPENDENCES, "default_cmd.json")),
                root.filePath(QStringLiteral("dependences/default_cmd.json")));
    qputenv("TESSARA_ROOT", root.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);

    HomePresenter presenter;
    presenter.view()->show();
    run("console alone (system lines)", lines,
        [](const QString& line) { emit NormalWidgetSignalBus::instance().system_msg_signal(line); });
    presenter.view()->get_interaction_textedit()->clear();
    run("all four received-line handlers", lines, [](const QString& line) {
        emit NormalWidgetSignalBus::instance().receive_msg_signal(line, DisplayModeEnum::Codes);
    });
    std::printf("console view holds %d blocks after the last run\n",
                presenter.view()->get_interaction_textedit()->document()->blockCount());
    return 0;
}
