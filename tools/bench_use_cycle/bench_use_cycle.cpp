// A working day of the bench in minutes: the program's shell, offscreen,
// over scripted dongles (the serial pipelines on virtual time), driven
// through the cycle a test engineer repeats all day:
//
//   main window: "Refresh", choose the dongle, "Search", stop, "Connect" a
//   found device, a quick command, "Disconnect";
//   BLE tool: open it, "Refresh", choose its port, scan, stop, close it;
//   every tenth cycle (5, 15, 25 ...) the connection-settings and WAV test
//   windows opened and closed.
//
// The port probes of both windows talk to dongle simulators on
// pseudo-terminals (a probe opens ports itself); every other command goes to
// the scripted dongles.  Prints the resident memory after cycle 5 and every
// tenth cycle, and the growth over the cycles after the fifth:
//
//   bench_use_cycle [--cycles N] [--scan-ms MS] [--check] [--quick-exit]
//
// With --check it exits 1 when the growth passes 5 MB (and says so).  The
// figure depends on the machine only a little; the load average is printed
// beside it.

#include "checkout_paths.h"
#include "dongle_simulator.h"
#include "modal_helper.h"
#include "scripted_dongle.h"
#include "sim_program_root.h"
#include "top_level_windows.h"

#include "common/console/message.h"
#include "common/serial/serial_port_list.h"
#include "components/search_blue_table/search_ble_blue_table.h"
#include "components/search_blue_table/search_blue_table.h"
#include "models/ble_model.h"
#include "models/home/home_model.h"
#include "presenters/ble_presenter.h"
#include "presenters/home_presenter.h"
#include "presenters/main_presenter.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/singleton.h"
#include "views/ble_view.h"
#include "views/connect_setting_view.h"
#include "views/home_view.h"
#include "views/wav_view.h"
#include "widgets/cmd_btn_table.h"
#include "widgets/toggle_button.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include <unistd.h>

using namespace tessara;
using namespace tessara::test;

namespace {

struct Options {
    int cycles = 105;
    int scan_ms = 300;
    bool check = false;
    /// Ends the process right after the last cycle, everything still live
    /// (for a heap profiler: what the cycles left behind shows as leaked).
    bool quick_exit = false;
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--cycles" && i + 1 < argc) {
            o.cycles = std::atoi(argv[++i]);
        } else if (arg == "--scan-ms" && i + 1 < argc) {
            o.scan_ms = std::atoi(argv[++i]);
        } else if (arg == "--check") {
            o.check = true;
        } else if (arg == "--quick-exit") {
            o.quick_exit = true;
        } else {
            std::fprintf(stderr, "usage: %s [--cycles N] [--scan-ms MS] [--check] [--quick-exit]\n", argv[0]);
            std::exit(2);
        }
    }
    return o;
}

/// Resident memory of this process, bytes.
long long resident_bytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

QString load_average()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

/// Runs the event loop until `done`, or fails the run naming `what`.
void wait_for(const std::function<bool()>& done, const char* what, int timeout_ms = 20000)
{
    QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "bench_use_cycle: gave up waiting for %s\n", what);
            std::exit(1);
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

/// Waits until `dongle` has nothing queued or pending, or fails the run.
void expect_idle(ScriptedDongle& dongle, const char* what)
{
    if (!dongle.wait_until_idle(10000)) {
        std::fprintf(stderr, "bench_use_cycle: gave up waiting for %s\n", what);
        std::exit(1);
    }
}

/// Keeps the event loop running for `ms` milliseconds.
void run_for(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

void copy_dependence(const QString& root, const char* name)
{
    const QString target = QDir(root).filePath(QStringLiteral("dependences/") + name);
    QFile::remove(target);
    if (!QFile::copy(QString::fromUtf8(TESSARA_SOURCE_DEPENDENCES) + '/' + name, target)) {
        std::fprintf(stderr, "bench_use_cycle: cannot copy %s\n", name);
        std::exit(1);
    }
}

/// A BLE scan report of device `n`, as the Zarvo dongle writes one.
QString scan_report(int n)
{
    return QStringLiteral("Advertising Report: Device Address: 24b2315e%1, Addr Type: 0x0, Addr ID Peer: 0x0, "
                          "Device Rssi: %2, Device Name: Sim-%3")
        .arg(n % 40, 4, 16, QLatin1Char('0'))
        .arg(-45 - n % 30)
        .arg(n % 40);
}

void script_zolten(ScriptedDongle& dongle)
{
    dongle.on(QStringLiteral(">GET_CONN_INFO"), {QStringLiteral("NO CONNECTION")});
    dongle.on(QStringLiteral(">GET A2DP"), {QStringLiteral("AAC A2DP")});
    dongle.on(QStringLiteral(">OPEN HFP"), {QStringLiteral("PAIREDHFP"), QStringLiteral("CVSD 8K")});
    dongle.on(QStringLiteral(">A2DP_AUDIO_RESET"), {QStringLiteral("SAMPLE_RATE=48000")});
    dongle.on(QStringLiteral(">AVRCP_VER_GET=?"), {QStringLiteral(">AVRCP_VER_GET=1.6")});
    dongle.on(QStringLiteral(">SPP_CH_GET=?"), {QStringLiteral(">SPP_CH_GET=3")});
    dongle.on(QStringLiteral(">SEARCH=5"),
              ScriptedDongle::Reply{{QStringLiteral("DEVICE=A1B2C3D4E5F6 RSSI=-45 NAME=Bench Headset CLASS=240404"),
                                     QStringLiteral("DEVICE=112233445566 RSSI=-70 NAME=Desk Speaker CLASS=240414")},
                                    0.3,
                                    0.2});
    dongle.on(QStringLiteral(">CONN=A1B2C3D4E5F6"), {QStringLiteral("CONNECTING")});
    dongle.on(QStringLiteral(">OPEN A2DP"), {QStringLiteral("PAIREDA2DP")});
    dongle.on(QStringLiteral(">SYS_INFO_GET=?"), {QStringLiteral(">SYS_INFO_GET=Quorlix Zolten FirmwareV3.1.2-7")});
    dongle.on(QStringLiteral(">DISC"), {QStringLiteral("IDLE")});
}

class Bench {
public:
    explicit Bench(const Options& options) : options_(options)
    {
        for (const char* name : {"default_cmd.json", "default_zarvo_cmd.json", "logo.ico"}) {
            copy_dependence(root_.root(), name);
        }
        zolten_probe_.install_default_rules();
        zarvo_probe_.install_default_rules();
        zolten_probe_.start();
        zarvo_probe_.start();
        SerialPortList::set_extra_ports({zolten_probe_.port_path(), zarvo_probe_.port_path()});
        script_zolten(zolten_);
        singleton<Message>().clear();
        shell_ = std::make_unique<MainPresenter>(zolten_.pipeline(), &zarvo_.pipeline());
        // The main window's probe looks at its simulator only.
        const QString port = zolten_probe_.port_path();
        shell_->home_presenter()->model()->set_port_lister([port] {
            return QList<SerialPortInfo>{{port, {}, QStringLiteral("Extra serial port"), port}};
        });
        shell_->show();
    }
    ~Bench()
    {
        shell_.reset();
        SerialPortList::set_extra_ports({});
    }

    void cycle(int number)
    {
        // What the simulators and the scripted ports record for tests would
        // grow with the run: not the program's memory.
        zolten_.clear_written();
        zarvo_.clear_written();
        zolten_probe_.clear_received();
        zarvo_probe_.clear_received();
        main_window_round();
        ble_tool_round();
        // Every tenth cycle, the first within the warm-up: the WAV test
        // window is made on its first opening and kept, by design.
        if (number % 10 == 5) {
            tool_windows_round();
        }
    }

private:
    HomeView* main() const { return shell_->main_window(); }
    BLEView* ble() const { return shell_->ble_presenter()->view(); }
    bool idle() const { return main()->isEnabled(); }
    int console_lines(const QString& needle) const
    {
        return static_cast<int>(main()->get_interaction_textedit()->toPlainText().count(needle));
    }

    void main_window_round()
    {
        HomeView* v = main();
        QComboBox* combo = v->get_sn_select_cb();
        const QString label = QStringLiteral("Zolten@ZT2024000117");
        v->get_sn_refresh_btn()->click();
        wait_for([&] { return combo->findText(label) > 0 && combo->currentText() != label && idle(); },
                 "the main window's refresh");
        v->get_spp_ch_lineedit()->clear();
        combo->setCurrentIndex(combo->findText(label));
        wait_for([&] { return !v->get_spp_ch_lineedit()->text().isEmpty() && idle(); }, "the dongle's choice");

        SearchBlueTable* table = v->get_search_blue_table();
        table->clear_blue();
        v->get_search_blue_btn()->click();
        wait_for([&] { return table->rowCount() == 2; }, "the search");
        v->get_search_blue_btn()->click();
        wait_for([&] { return !v->get_search_blue_btn()->isChecked(); }, "the search's stop");

        table->selectRow(0);
        v->get_connect_blue_btn()->click();
        wait_for([&] { return v->get_a2dp_hfp_control_dock()->isEnabled(); }, "the connect");

        const int replies = console_lines(QStringLiteral("Quorlix Zolten FirmwareV3.1.2-7"));
        auto* send =
            qobject_cast<QAbstractButton*>(v->get_quick_cmd_table()->cellWidget(0, CMDBtnTable::button_column));
        if (send == nullptr) {
            std::fprintf(stderr, "bench_use_cycle: no quick-command button\n");
            std::exit(1);
        }
        send->click();
        wait_for([&] { return console_lines(QStringLiteral("Quorlix Zolten FirmwareV3.1.2-7")) > replies; },
                 "the quick command's reply");

        table->selectRow(0);
        v->get_connect_blue_btn()->click();
        wait_for([&] { return !v->get_a2dp_hfp_control_dock()->isEnabled(); }, "the disconnect");
        expect_idle(zolten_, "the main window's dongle to be idle");
    }

    void ble_tool_round()
    {
        main()->get_ble_tool_action()->trigger();
        BLEView* v = ble();
        QComboBox* combo = v->get_sn_select_cb();
        // The port left open by the last round is held: close it first, as a
        // user would, so the refresh lists it.
        if (combo->currentIndex() > 0) {
            combo->setCurrentIndex(0);
        }
        const QString port = zarvo_probe_.port_path();
        combo->clear();
        v->get_refresh_btn()->click();
        wait_for([&] { return combo->findData(port) > 0 && v->isEnabled(); }, "the BLE tool's refresh");
        combo->setCurrentIndex(combo->findData(port));

        BLEModel* model = shell_->ble_presenter()->model();
        v->get_search_blue_btn()->click();
        for (int i = 0; i < 60; ++i) {
            zarvo_.inject_line(scan_report(scan_number_++), 0.02 * i);
        }
        wait_for([&] { return v->get_search_blue_table()->rowCount() > 1; }, "the scan reports");
        run_for(options_.scan_ms);
        v->get_search_blue_btn()->click();
        wait_for([&] { return !model->is_search_running(); }, "the scan's stop");

        tessara::testing::ModalHelper boxes;
        boxes.arm(tessara::testing::modal::press(QMessageBox::Yes));
        v->close();
        wait_for([&] { return boxes.pending() == 0 && !v->isVisible(); }, "the BLE tool's close");
        run_for(1100);  // the second stop request
        expect_idle(zarvo_, "the BLE dongle to be idle");
    }

    void tool_windows_round()
    {
        ConnectSettingView* settings_view =
            opened_window<ConnectSettingView>([this] { main()->get_connect_setting_btn()->click(); });
        if (settings_view == nullptr) {
            std::fprintf(stderr, "bench_use_cycle: the connection-settings window did not open\n");
            std::exit(1);
        }
        wait_for([&] { return settings_view->isVisible() && settings_view->isEnabled() && idle(); },
                 "the connection settings' fetch", 60000);
        settings_view->close();

        main()->get_wav_tool_action()->trigger();
        WavView* wav = the_window<WavView>();
        if (wav == nullptr) {
            std::fprintf(stderr, "bench_use_cycle: the WAV test window did not open\n");
            std::exit(1);
        }
        wait_for([&] { return wav->isVisible(); }, "the WAV test window");
        run_for(50);
        wav->close();
        expect_idle(zolten_, "the dongle after the tool windows");
    }

    Options options_;
    SimProgramRoot root_;
    sim::DongleSimulator zolten_probe_{sim::DongleKind::Zolten};
    sim::DongleSimulator zarvo_probe_{sim::DongleKind::Zarvo};
    ScriptedDongle zolten_{ScriptedDongle::Kind::Zolten};
    ScriptedDongle zarvo_{ScriptedDongle::Kind::Zarvo};
    std::unique_ptr<MainPresenter> shell_;
    int scan_number_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    constexpr int kWarmUp = 5;
    constexpr double kAimMb = 5.0;
    long long at_warm_up = 0;
    long long last = 0;
    QElapsedTimer clock;
    clock.start();
    {
        Bench bench(options);
        std::printf("cycle  resident MB  seconds\n");
        for (int n = 1; n <= options.cycles; ++n) {
            bench.cycle(n);
            last = resident_bytes();
            if (n == kWarmUp) {
                at_warm_up = last;
            }
            if (n == kWarmUp || n % 10 == 5 || n == options.cycles) {
                std::printf("%5d  %11.1f  %7.1f\n", n, last / 1e6, clock.elapsed() / 1000.0);
                std::fflush(stdout);
            }
        }
        if (options.quick_exit) {
            std::fflush(stdout);
            std::_Exit(0);
        }
    }
    const long nproc = sysconf(_SC_NPROCESSORS_ONLN);
    const double growth = (last - at_warm_up) / 1e6;
    std::printf("growth over cycles %d..%d: %.1f MB (aim <= %.0f MB); nproc %ld, load average %s\n", kWarmUp + 1,
                options.cycles, growth, kAimMb, nproc, qPrintable(load_average()));
    if (options.check && options.cycles > kWarmUp && growth > kAimMb) {
        std::printf("the aim is missed\n");
        return 1;
    }
    return 0;
}
