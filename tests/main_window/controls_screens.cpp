// Shows the main window while a WAV file plays, for a screenshot: a scripted
// dongle reports the I2S output mode and a connected headset, the
// play-device list holds a unit on the simulated bus, and the play button
// shows its pause look.  "READY" is printed once the file plays; the window
// stays until it is closed.

#include "checkout_paths.h"
#include "scripted_dongle.h"
#include "sim_program_root.h"
#include "wav_builder.h"

#include "components/search_blue_table/search_blue_table.h"
#include "presenters/home_presenter.h"
#include "signal_bus/audio_signal_bus.h"
#include "views/home_view.h"
#include "when_ready.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

using namespace tessara;
using tessara::testing::when;

namespace {

/// A 1 kHz stereo sine, 60 s at 48000 Hz.
QByteArray long_tone()
{
    const int frames = 48000 * 60;
    std::vector<int> samples(static_cast<std::size_t>(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        const int v = static_cast<int>(12000 * std::sin(2 * std::numbers::pi * 1000.0 * f / 48000.0));
        samples[2 * static_cast<std::size_t>(f)] = v;
        samples[2 * static_cast<std::size_t>(f) + 1] = v;
    }
    return test::canonical_wav({.channels = 2, .sample_rate = 48000}, test::pcm16(samples));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    test::SimProgramRoot root;
    if (!QFile::copy(QString::fromUtf8(tessara::test::path_in(TESSARA_SOURCE_DEPENDENCES, "default_cmd.json")),
                     QDir(root.root()).filePath(QStringLiteral("dependences/default_cmd.json")))) {
        std::printf("could not copy default_cmd.json\n");
        return 1;
    }
    AudioSignalBus::instance();
    root.sim().Plug(-1, 0x04B4, 0x1004, "Quorlix Zovek", "ZV0000000001", 1);
    test::WavFolder wavs;
    const QString wav = wavs.write(QStringLiteral("bench_tone.wav"), long_tone());

    int code = 0;
    {
        test::ScriptedDongle dongle;
        dongle.on(QStringLiteral(">MODE_GET=?"), {QStringLiteral(">MODE_GET= I2S")});
        HomePresenter presenter(dongle.pipeline());
        HomeView* view = presenter.view();
        view->show();
        presenter.model()->connect_equipment(dongle.port_name());
        // Chosen in the combo, the dongle reports the headset it is connected
        // to, which becomes the current device; "Reset" empties the result
        // table again.  The controls as "Connect" leaves them.
        dongle.on(QStringLiteral(">GET_CONN_INFO"), {QStringLiteral("DEVICE=A1B2C3D4E5F6 NAME=Bench Headset")});
        QComboBox* combo = view->get_sn_select_cb();
        {
            const QSignalBlocker blocker(combo);
            combo->addItem(QStringLiteral("Zolten@SN0001"));
        }
        combo->setCurrentIndex(1);
        view->get_a2dp_hfp_control_dock()->setEnabled(true);
        view->get_a2dp_stream_checkbox()->setEnabled(true);
        view->get_hfp_wideband_checkbox()->setEnabled(true);
        view->get_name_lineedit()->setText(QStringLiteral("Bench Headset"));
        view->get_address_lineedit()->setText(QStringLiteral("A1B2C3D4E5F6"));
        view->get_wav_file_lineedit()->setText(wav);
        view->get_wav_file_lineedit()->setToolTip(wav);
        when(
            [view] {
                const QTableWidgetItem* address = view->get_search_blue_table()->item(0, 1);
                return address != nullptr && address->text() == QLatin1String("A1B2C3D4E5F6");
            },
            [view] {
                view->get_reset_connect_blue_btn()->click();
                // The combo shows "unconnected" again, as in the window's
                // earlier screenshots; the port stays open and the device current.
                {
                    const QSignalBlocker blocker(view->get_sn_select_cb());
                    view->get_sn_select_cb()->setCurrentIndex(0);
                }
                view->get_refresh_play_device_btn()->click();
            });

        when([view] { return view->isEnabled() && view->get_play_device_combobox()->count() == 1; },
             [view] { view->get_play_device_btn()->click(); });
        when([&presenter, view] { return view->get_is_audio_playing() && presenter.model()->playback_running(); },
             [] {
                 std::printf("READY\n");
                 std::fflush(stdout);
             });
        code = app.exec();
        presenter.model()->stop_audio();
    }
    return code;
}
