// The main window with its console in use, for a screenshot on a real X
// display: key events counted in the AVRCP dock, a sample rate reported, the
// console switched to Hex and a quick-command file opened through the Open
// button.  Prints "READY console" once the window shows all of it.

#include "checkout_paths.h"
#include "modal_helper.h"
#include "sim_program_root.h"

#include "models/quick_command_file.h"
#include "presenters/home_presenter.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "views/home_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

using namespace tessara;
namespace modal = tessara::testing::modal;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    test::SimProgramRoot root;
    if (!QFile::copy(QString::fromUtf8(tessara::test::path_in(TESSARA_SOURCE_DEPENDENCES, "default_cmd.json")),
                     QDir(root.root()).filePath(QStringLiteral("dependences/default_cmd.json")))) {
        std::fprintf(stderr, "cannot lay out the program root\n");
        return 1;
    }
    const QString opened = QDir(root.home()).filePath(QStringLiteral("headset_bench.json"));
    QuickCommandFile::write(opened, {
                                        {">SYS_INFO_GET=?\\r\\n", "System info", false, false},
                                        {">GET A2DP\\r\\n", "A2DP codec", false, true},
                                        {">STATUS\\r\\n", "Status", false, true},
                                        {"AT", "AT as hex", true, true},
                                    });

    HomePresenter presenter;
    HomeView* view = presenter.view();
    view->setWindowTitle(QStringLiteral("Tessara console"));
    view->move(0, 0);
    view->show();

    testing::ModalHelper helper;
    QTimer::singleShot(300, view, [&] {
        auto& bus = NormalWidgetSignalBus::instance();
        for (const char* line :
             {"AVRCP KEY=PLAY", "AVRCP KEY=PLAY", "AVRCP KEY=PAUSE", "AVRCP KEY=VOL+", "AVRCP KEY=VOL+",
              "AVRCP KEY=VOL+", "AVRCP KEY=NEXT", "HAND UP", "SAMPLE_RATE=48000"}) {
            emit bus.receive_msg_signal(QString::fromLatin1(line), DisplayModeEnum::Codes);
        }
        // Sent as a quick-command row sends it, without a trace in the send line.
        emit bus.send_msg_signal(QStringLiteral("STATUS"), DisplayModeEnum::Normal);
        view->get_interaction_textedit_hex_cb()->click();
        helper.arm(modal::choose_file(opened));
        view->get_quick_cmd_open_btn()->click();
        std::printf("READY console\n");
        std::fflush(stdout);
    });
    return app.exec();
}
