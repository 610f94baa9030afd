// Shows the main window after a connection refresh with a device, read from
// the dongle simulator on a pseudo-terminal, for a screenshot: the
// "4.Connect Message" dock is filled.  The dongle is found and chosen as a
// user does, and reports the headset it is connected to.
//
//   refresh_screens
//
// Prints "READY" once the refresh has ended; the window stays until it is
// closed.  It runs from a program folder of its own (the Calderix build on
// the simulated bus and the delivered default_cmd.json).

#include "checkout_paths.h"
#include "dongle_simulator.h"
#include "sim_program_root.h"

#include "common/serial/pipeline_clock.h"
#include "common/serial/qt_serial_port.h"
#include "common/serial/serial_manager.h"
#include "common/serial/serial_pipeline.h"
#include "common/serial/serial_port_list.h"
#include "presenters/home_presenter.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "views/home_view.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace tessara;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    tessara::test::SimProgramRoot root;
    if (!QFile::copy(QString::fromUtf8(tessara::test::path_in(TESSARA_SOURCE_DEPENDENCES, "default_cmd.json")),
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

    // As a user gets there: "Refresh" finds the dongle, choosing it reads the
    // headset it is connected to and its profiles, "Reset" empties the
    // result table again, and "Refresh" in "4.Connect Message" reads every
    // fact.  Each step once the window is idle again.
    const QString label = QStringLiteral("Zolten@ZT2024000117");
    presenter->model()->set_port_lister([&sim] {
        return QList<SerialPortInfo>{{sim.port_path(), {}, QStringLiteral("Extra serial port"), sim.port_path()}};
    });
    QComboBox* combo = view->get_sn_select_cb();
    QObject::connect(combo->model(), &QAbstractItemModel::rowsInserted, view, [combo, label, view] {
        if (combo->findText(label) > 0 && combo->currentText() != label) {
            QTimer::singleShot(0, view, [combo, label] { combo->setCurrentText(label); });
        }
    });
    int idle_reports = 0;
    QObject::connect(&NormalWidgetSignalBus::instance(), &NormalWidgetSignalBus::is_running_signal, view,
                     [view, &idle_reports](bool running) {
                         if (running) {
                             return;
                         }
                         // The probe, then the choice's profile refresh, then the refresh.
                         if (++idle_reports == 2) {
                             view->get_reset_connect_blue_btn()->click();
                             view->get_refresh_btn()->click();
                         } else if (idle_reports == 3) {
                             // Once the status bar has been repainted.
                             QTimer::singleShot(300, view, [] {
                                 std::printf("READY\n");
                                 std::fflush(stdout);
                             });
                         }
                     });
    QTimer::singleShot(200, view, [view] { view->get_sn_refresh_btn()->click(); });
    const int code = app.exec();
    presenter.reset();
    pipeline.close();
    sim.stop();
    return code;
}
