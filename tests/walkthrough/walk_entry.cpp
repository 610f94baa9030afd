// The walk-through driver's entry: loaded into the program (LD_PRELOAD), it
// starts the walk TESSARA_WALK names once the program's event loop runs, and
// ends the program when the walk is over.

#include "walk_driver.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>

namespace {

void run(const QByteArray& which)
{
    using namespace tessara::walk;
    Walk walk(qEnvironmentVariable("TESSARA_WALK_SHOTS"));
    try {
        if (which == "main") {
            walk_main_window(walk);
        } else if (which == "ble") {
            walk_ble_tool(walk);
        } else if (which == "wav") {
            walk_wav_test(walk);
        } else {
            throw Failure("no walk named " + which.toStdString());
        }
        std::printf("WALK PASS\n");
    } catch (const std::exception& e) {
        try {
            walk.shot(QStringLiteral("-failed"));
        } catch (const std::exception&) {}
        std::printf("WALK FAIL %s: %s\n%s\n", qPrintable(walk.current_step()), e.what(),
                    qPrintable(Walk::screen_summary()));
    }
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

void start()
{
    const QByteArray which = qgetenv("TESSARA_WALK");
    if (which.isEmpty()) {
        return;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [which] { run(which); }, Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
