// Shows the connection-settings window after both fetches from a simulated
// Zolten dongle, or the Class of Device picker with a value composed, for a
// screenshot.
//
//   connect_setting_screens window|applied|silent|picker
//
// "applied": after both fetches a changed volume, profile and codec row are
// applied; "silent": a codec fetch that the dongle never answers.
// Prints "READY" once the window shows its final state; it stays until it is
// closed.

#include "apis/zolten_api.h"
#include "common/serial/pipeline_clock.h"
#include "common/serial/qt_serial_port.h"
#include "common/serial/serial_manager.h"
#include "common/serial/serial_pipeline.h"
#include "components/a2dp_codec_table.h"
#include "dialog/device_class_widget.h"
#include "dongle_simulator.h"
#include "presenters/connect_setting_presenter.h"
#include "views/connect_setting_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace tessara;

namespace {
void ready()
{
    std::printf("READY\n");
    // Output to a pipe is block-buffered, so without the flush a waiting process would not see
    // READY while the window stays open.
    std::fflush(stdout);
}

// Compares whole lines of the pane, so a longer line that merely contains the text does not count.
bool pane_has(ConnectSettingView* view, const QString& line)
{
    return view->get_log_textedit()->toPlainText().split(QLatin1Char('\n')).contains(line);
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString kind = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("window");
    if (kind == QLatin1String("picker")) {
        DeviceClassWidget picker;
        picker.show();
        // first() needs a hit, so both names must match a row of the list exactly.
        for (const char* service : {"Audio", "Rendering"}) {
            picker.get_first_level_listwidget()
                ->findItems(service, Qt::MatchExactly)
                .first()
                ->setCheckState(Qt::Checked);
        }
        // A click on the list counts the ticks.
        emit picker.get_first_level_listwidget()->itemClicked(picker.get_first_level_listwidget()->item(0));
        // The major class is set before the minor one, because what a minor class row means
        // depends on the major class.
        picker.get_second_level_listwidget()->setCurrentRow(3);  // Audio/Video
        picker.get_third_level_listwidget()->setCurrentRow(1);   // Wearable Headset
        // The delay runs inside app.exec(), which gives the picker time to paint before READY goes
        // out.
        QTimer::singleShot(200, &picker, ready);
        return app.exec();
    }
    // A bad argument ends with 2 before the simulator is started; 1 below stands for a failed
    // connect.
    if (kind != QLatin1String("window") && kind != QLatin1String("applied") && kind != QLatin1String("silent")) {
        std::fprintf(stderr, "usage: connect_setting_screens window|applied|silent|picker\n");
        return 2;
    }
    sim::DongleSimulator sim(sim::DongleKind::Zolten);
    sim.install_default_rules();
    // AAC offering 48kHz only, aptX both rates: the options as a dongle kept them.
    sim.set_setting(QStringLiteral("codec8"), QStringLiteral("1"));
    sim.set_setting(QStringLiteral("codec9"), QStringLiteral("3"));
    sim.start();
    SerialManagerOptions options = SerialManagerOptions::zolten();
    options.response_wait_time = 0.25;
    // Manager, pipeline and api build on one another, so their declaration order matters: they are
    // destroyed in reverse, the api first and the simulator last.
    SerialManager manager(QtSerialPort::factory(), PipelineClock::steady(), options);
    SerialPipeline pipeline(manager);
    ZoltenQAPI api(pipeline, sim.port_path());
    if (!api.connect()) {
        std::fprintf(stderr, "cannot open the simulated dongle\n");
        return 1;
    }
    int code = 0;
    {
        // The inner block destroys the presenter and its view before api.close(), since the
        // presenter works through a plain pointer to the api. The exit code is declared outside to
        // outlive the block.
        ConnectSettingPresenter presenter(QStringLiteral("Zolten"), &api);
        ConnectSettingView* view = presenter.view();
        view->move(20, 20);
        view->show();
        QTimer poll;
        // Keeps each step to one run although the poll ticks every 50 ms: 0 waits for the general
        // fetch, 1 for the codec fetch, 3 for the apply; 2 and 4 are end states. In "silent", 1 is
        // already the end.
        int stage = 0;
        if (kind == QLatin1String("silent")) {
            // Silenced only after connect(), so that just the codec fetch goes unanswered.
            sim.set_silent(true);
            view->get_a2dp_table_sync_btn()->click();
            QObject::connect(&poll, &QTimer::timeout, view, [&] {
                if (stage == 0 &&
                    pane_has(view,
                             QStringLiteral("A2DP codec fetch failed: the dongle answered none of the codec reads")) &&
                    view->isEnabled()) {
                    stage = 1;
                    QTimer::singleShot(300, view, ready);
                }
            });
        } else {
            view->get_general_set_refresh_btn()->click();
        }
        QObject::connect(&poll, &QTimer::timeout, view, [&] {
            if (kind == QLatin1String("silent")) {
                return;
            }
            // The volume is enabled only by a successful general fetch. If that fetch fails, stage
            // stays 0 and READY is never printed.
            if (stage == 0 && view->get_vol_spinbox()->isEnabled() && view->isEnabled()) {
                stage = 1;
                view->get_a2dp_table_sync_btn()->click();
            } else if (stage == 1 && pane_has(view, QStringLiteral("A2DP codec settings synced")) &&
                       view->isEnabled()) {
                stage = 2;
                view->get_a2dp_table_widget()->selectRow(1);
                if (kind == QLatin1String("applied")) {
                    view->get_vol_spinbox()->setValue(9);
                    view->get_hfp_profile_status_cb()->setChecked(false);
                    A2DPCodecTable* table = view->get_a2dp_table_widget();
                    const int aac = table->get_row_index_by_name(QStringLiteral("AAC"));
                    // The row is a copy, so the edit reaches the table only through
                    // set_row_data(). The dongle offered 48kHz alone for AAC, which makes 44.1kHz
                    // a real change for apply to write.
                    CodecTypeDict row = table->get_row_data(aac);
                    row.description = {QStringLiteral("44.1kHz")};
                    table->set_row_data(aac, row);
                    view->get_apply_btn()->click();
                    stage = 3;
                } else {
                    QTimer::singleShot(300, view, ready);
                }
            } else if (stage == 3 && pane_has(view, QStringLiteral("Connection settings applied")) &&
                       view->isEnabled()) {
                stage = 4;
                QTimer::singleShot(300, view, ready);
            }
        });
        poll.start(50);
        // Returns once the last window is closed, Qt's default for ending the event loop.
        code = app.exec();
    }
    api.close();
    sim.stop();
    return code;
}
