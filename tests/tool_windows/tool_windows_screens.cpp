// Shows the LE Settings window after a sync, or the ENC tool on the Bluetrum
// page after one confirmed and one unanswered command, each over the dongle
// simulator, for a screenshot.
//
//   tool_windows_screens le|enc
//
// Prints "READY le" or "READY enc" once the window shows its results; it stays until it is closed.

#include "dongle_simulator.h"

#include "apis/zolten_api.h"
#include "common/serial/qt_serial_port.h"
#include "common/serial/serial_manager.h"
#include "common/serial/serial_pipeline.h"
#include "components/status_btn.h"
#include "presenters/enc_presenter.h"
#include "presenters/le_presenter.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "views/enc_view.h"
#include "views/le_view.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace tessara;

namespace {

// Tells the process that started this program that the window can be captured. The flush is needed
// because output to a pipe is buffered, and this program stays in its event loop, so the line
// would otherwise not arrive.
void ready(const QString& kind)
{
    std::printf("READY %s\n", qPrintable(kind));
    std::fflush(stdout);
}

// Gives the hex digits of the text's UTF-8 bytes: "59" becomes "3539".
QString codes_of(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString kind = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("le");
    if (kind != QLatin1String("le") && kind != QLatin1String("enc")) {
        std::fprintf(stderr, "usage: tool_windows_screens le|enc\n");
        return 2;
    }
    sim::DongleSimulator dongle(sim::DongleKind::Zolten);
    dongle.install_default_rules();
    dongle.on(">CHECK_MODE", {"LE AUDIO GAMING"});
    dongle.on(">GET_BROADCAST_NAME=?", {"Bench Room 3"});
    dongle.on(">GET_BROADCAST_CODE=?", {">GET_BROADCAST_CODE=12345678"});
    dongle.on(">GET_ADV_SID=?", {"ADV_SID=2"});
    // Only the main microphone command gets a rule here; the assistant microphone command sent
    // after it is meant to stay unanswered, so the picture shows both outcomes.
    dongle.on("454E432342313200000000000000FFFF", {codes_of("593100FF")});
    dongle.start();

    SerialManagerOptions options = SerialManagerOptions::zolten();
    // Shortens the wait for an answer, so the unanswered command ends soon.
    options.response_wait_time = 0.1;
    // Manager, pipeline and API each build on the one before, so this order also makes them go
    // away in reverse, the user before what it uses.
    SerialManager manager(QtSerialPort::factory(), PipelineClock::steady(), options);
    SerialPipeline pipeline(manager);
    ZoltenQAPI api(pipeline, dongle.port_path());
    if (!api.connect()) {
        std::fprintf(stderr, "cannot open the simulator's port\n");
        return 1;
    }

    // Declared outside the branches so that the presenter and its window are destroyed at the end
    // of their branch, before the port is closed and the simulator stopped.
    int result = 0;
    if (kind == QLatin1String("le")) {
        LEPresenter presenter(&api);
        LEView* view = presenter.view();
        view->move(0, 0);
        view->show();
        // Every click on Sync starts a timer that looks every 50 ms whether the button is enabled
        // again, then stops and reports. The first look comes 50 ms after the click, when the sync
        // has already disabled the button.
        QObject::connect(view->get_sync_btn(), &QPushButton::clicked, view, [view, kind] {
            auto* poll = new QTimer(view);
            QObject::connect(poll, &QTimer::timeout, view, [view, poll, kind] {
                if (view->get_sync_btn()->isEnabled()) {
                    poll->stop();
                    ready(kind);
                }
            });
            poll->start(50);
        });
        // Delayed so that the event loop is running and the window is up before the sync starts.
        QTimer::singleShot(200, view, [view] { view->get_sync_btn()->click(); });
        result = app.exec();
    } else {
        ENCPresenter presenter(&api);
        ENCView* view = presenter.view();
        view->move(0, 0);
        presenter.show();
        view->get_stack_chang_listwidget()->setCurrentRow(2);
        // Counts finished commands. The first end triggers the second command and the second end
        // reports readiness; later ones, from clicks by hand, only raise the count.
        int idle = 0;
        QObject::connect(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal, view,
                         [&idle, view, kind](bool running) {
                             if (running) return;
                             if (++idle == 1) {
                                 view->get_bluetrum_assistant_mic_on_btn()->click();  // no answer
                             } else if (idle == 2) {
                                 ready(kind);
                             }
                         });
        QTimer::singleShot(200, view, [view] { view->get_bluetrum_main_mic_on_btn()->click(); });
        result = app.exec();
    }
    // The port is closed while the simulator still serves its other end.
    api.close();
    dongle.stop();
    return result;
}
