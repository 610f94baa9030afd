// The connection-settings window while "Apply" writes to the dongle
// simulator at the dongle's own timing: after both fetches, a changed
// volume, profile and four codec rows are applied (four waited option writes
// and more), and a 5 ms timer on the GUI thread records every gap between
// its ticks.  Prints the apply's length, the longest gap and the number of
// gaps over 100 ms.  Runs on the offscreen platform unless QT_QPA_PLATFORM
// says otherwise; never fails on a time.
//
//   bench_connect_apply [quiet seconds=1.0]

#include "dongle_simulator.h"

#include "apis/zolten_api.h"
#include "common/serial/pipeline_clock.h"
#include "common/serial/qt_serial_port.h"
#include "common/serial/serial_manager.h"
#include "common/serial/serial_pipeline.h"
#include "components/a2dp_codec_table.h"
#include "presenters/connect_setting_presenter.h"
#include "views/connect_setting_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace tessara;

namespace {

bool pane_has(ConnectSettingView* view, const QString& line)
{
    return view->get_log_textedit()->toPlainText().split(QLatin1Char('\n')).contains(line);
}

/// Runs the event loop until `done` holds or `limit_ms` passes.
bool run_until(const std::function<bool()>& done, int limit_ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const double quiet = argc > 1 ? std::atof(argv[1]) : 1.0;

    sim::DongleSimulator sim(sim::DongleKind::Zolten);
    sim.install_default_rules();
    // Setting 9 is aptX's options here, not the Zirel codec order.
    sim.on(QStringLiteral(">GET_CODEC_INFO=9"), {QStringLiteral(">GET_CODEC_INFO=3")});
    sim.start();
    SerialManagerOptions options = SerialManagerOptions::zolten();
    options.response_wait_time = quiet;
    SerialManager manager(QtSerialPort::factory(), PipelineClock::steady(), options);
    SerialPipeline pipeline(manager);
    ZoltenQAPI api(pipeline, sim.port_path());
    if (!api.connect()) {
        std::fprintf(stderr, "cannot open the simulated dongle\n");
        return 1;
    }
    int code = 0;
    {
        ConnectSettingPresenter presenter(QStringLiteral("Zolten"), &api);
        ConnectSettingView* view = presenter.view();
        view->show();
        view->get_general_set_refresh_btn()->click();
        if (!run_until([&] { return pane_has(view, QStringLiteral("General settings fetched")) && view->isEnabled(); },
                       60000)) {
            std::fprintf(stderr, "the general fetch did not end\n");
            return 1;
        }
        view->get_a2dp_table_sync_btn()->click();
        if (!run_until(
                [&] { return pane_has(view, QStringLiteral("A2DP codec settings synced")) && view->isEnabled(); },
                120000)) {
            std::fprintf(stderr, "the codec fetch did not end\n");
            return 1;
        }
        view->get_vol_spinbox()->setValue(view->get_vol_spinbox()->value() == 9 ? 8 : 9);
        view->get_hfp_profile_status_cb()->setChecked(!view->get_hfp_profile_status_cb()->isChecked());
        A2DPCodecTable* table = view->get_a2dp_table_widget();
        for (const char* codec : {"AAC", "aptX", "aptX HD", "LDAC"}) {
            const int row = table->get_row_index_by_name(QString::fromLatin1(codec));
            CodecTypeDict data = table->get_row_data(row);
            data.description = {QStringLiteral("48kHz")};
            table->set_row_data(row, data);
        }

        QElapsedTimer since_tick;
        qint64 longest = 0;
        int ticks = 0;
        int over_100 = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 gap = since_tick.restart();
            longest = std::max(longest, gap);
            over_100 += gap > 100 ? 1 : 0;
            ++ticks;
        });
        QElapsedTimer apply;
        apply.start();
        since_tick.start();
        ticker.start(5);
        view->get_apply_btn()->click();
        // The click itself is part of the first gap.
        const bool ended = run_until(
            [&] { return pane_has(view, QStringLiteral("Connection settings applied")) && view->isEnabled(); }, 120000);
        ticker.stop();
        const qint64 last = since_tick.elapsed();  // the gap up to the end
        longest = std::max(longest, last);
        over_100 += last > 100 ? 1 : 0;
        if (!ended) {
            std::fprintf(stderr, "the apply did not end\n");
            code = 1;
        }
        std::printf("quiet time %.2f s: apply %lld ms, %d ticks, longest gap %lld ms, gaps over 100 ms: %d\n", quiet,
                    static_cast<long long>(apply.elapsed()), ticks, static_cast<long long>(longest), over_100);
    }
    api.close();
    sim.stop();
    return code;
}
