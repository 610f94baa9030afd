// Shows the main window after a connection refresh with a device, read from
// the dongle simulator on a pseudo-terminal, for a screenshot: the
// "4.Connect Message" dock is filled.
//
//   refresh_screens
//
// Prints "READY" once the refresh has ended; the window stays until it is
// closed.  It runs from a program folder of its own (the Calderix build on
// the simulated bus and the delivered default_cmd.json).

#include "dongle_simulator.h"
#include "sim_program_root.h"

#include "common/serial/pipeline_clock.h"
#include "common/serial/qt_serial_port.h"
#include "common/serial/serial_manager.h"
#include "common/serial/serial_pipeline.h"
#include "presenters/home_presenter.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "views/home_view.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace tessara;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tessara::test::SimProgramRoot root;
    if (!QFile::copy(QStringLiteral(TESSARA_SOURCE_DEPENDENCES "/default_cmd.json"),
                     QDir(root.root()).filePath(QStringLiteral("dependences/default_cmd.json")))) {
        std::fprintf(stderr, "cannot copy default_cmd.json\n");
        return 1;
    }
    sim::DongleSimulator sim(sim::DongleKind::Zolten);
    sim.install_default_rules();
    sim.start();
    SerialManagerOptions options = SerialManagerOptions::zolten();
    options.response_wait_time = 0.25;
    SerialManager manager(QtSerialPort::factory(), PipelineClock::steady(), options);
    SerialPipeline pipeline(manager);
    auto presenter = std::make_unique<HomePresenter>(pipeline);
    HomeView* view = presenter->view();
    view->setWindowTitle(QStringLiteral("Tessara refresh"));
    view->show();

    QComboBox* combo = view->get_sn_select_cb();
    {
        const QSignalBlocker blocker(combo);
        combo->addItem(QStringLiteral("Zolten@ZT2024000117"));
        combo->setCurrentIndex(1);
    }
    presenter->model()->connect_equipment(sim.port_path());
    presenter->_current_blue =
        BlueVO(QStringLiteral("A1B2C3D4E5F6"), -45, QStringLiteral("Bench Headset"), QStringLiteral("240404"));

    QObject::connect(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal, view,
                     [view](bool running) {
                         if (!running) {
                             // Once the status bar has been repainted.
                             QTimer::singleShot(300, view, [] {
                                 std::printf("READY\n");
                                 std::fflush(stdout);
                             });
                         }
                     });
    QTimer::singleShot(200, view, [view] { view->get_refresh_btn()->click(); });
    const int code = app.exec();
    presenter.reset();
    pipeline.close();
    sim.stop();
    return code;
}
