#pragma once
// The main window presenter with its scripted dongle open and a headset
// counted as connected, for the tests of the profile, volume and audio
// controls.  The controls' dock and check boxes are enabled as "Connect"
// leaves them.

#include "home_presenter_fixture.h"
#include "modal_helper.h"
#include "wav_builder.h"

#include "cores/constants.h"
#include "signal_bus/audio_signal_bus.h"
#include "utils/qt_utils.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <vector>

namespace tessara::test {

/// Counts the playback notices of the audio engine as they are emitted.
class AudioNotices {
public:
    AudioNotices()
    {
        QObject::connect(
            &AudioSignalBus::instance(), &AudioSignalBus::audio_playing, &context_,
            [this](bool playing) {
                std::lock_guard lock(mutex_);
                ++(playing ? playing_ : ended_);
                changed_.notify_all();
            },
            Qt::DirectConnection);
    }
    int playing() const
    {
        std::lock_guard lock(mutex_);
        return playing_;
    }
    int ended() const
    {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    /// Waits (bounded) until `playing` and `ended` notices have come.
    bool wait_for(int playing, int ended, int timeout_ms = 20000) const
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [&] { return playing_ >= playing && ended_ >= ended; });
    }

private:
    QObject context_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int playing_ = 0;
    int ended_ = 0;
};

class ControlsTest : public HomePresenterTest {
protected:
    void SetUp() override
    {
        HomePresenterTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        view()->show();
        // As "Connect" leaves them; the handlers themselves check for a headset.
        view()->get_a2dp_hfp_control_dock()->setEnabled(true);
        view()->get_a2dp_stream_checkbox()->setEnabled(true);
        view()->get_hfp_wideband_checkbox()->setEnabled(true);
    }

    /// The scripted dongle in the combo and its port open, as choosing it
    /// leaves them (without the choice's queries).
    void open_dongle() { choose_dongle_quietly(); }

    /// A connected headset: the current device, made so on the tab shown
    /// (with the scripted dongle chosen first when none is).
    void connect_headset()
    {
        if (!presenter->is_equipment_connected()) {
            open_dongle();
        }
        const QString address = QStringLiteral("A1B2C3D4E5F6");
        const QString name = QStringLiteral("Buds");
        if (view()->get_blue_connect_tab()->currentIndex() == 1) {
            set_current_device(LEBlueVO(address, -40, name, QString()));
        } else {
            set_current_device(BlueVO(address, -40, name, QString()));
        }
    }

    /// Waits, handling events (the debounce timers run on this thread),
    /// until `count` writes were made.
    bool wait_written(qsizetype count, int timeout_ms = 5000)
    {
        return QTest::qWaitFor([&] { return dongle.written().size() >= count; }, timeout_ms);
    }

    /// The writes to the dongle as text, in order.
    QStringList written() const
    {
        QStringList out;
        for (const QByteArray& bytes : dongle.written()) {
            out << QString::fromUtf8(bytes);
        }
        return out;
    }

    /// How often the no-device line went to the console.
    qsizetype no_device_lines() const
    {
        return bus.with(QStringLiteral("normal-system:")).count(NoBlueConnectErrorMessage);
    }

    /// A stereo 16-bit sine of `frequency` at 48000 Hz, `seconds` long.
    QString sine_wav(const QString& name, double frequency, double seconds)
    {
        const int frames = static_cast<int>(48000 * seconds);
        std::vector<int> samples(static_cast<std::size_t>(frames) * 2);
        for (int f = 0; f < frames; ++f) {
            const int v = static_cast<int>(16000 * std::sin(2 * std::numbers::pi * frequency * f / 48000.0));
            samples[2 * static_cast<std::size_t>(f)] = v;
            samples[2 * static_cast<std::size_t>(f) + 1] = v;
        }
        return wavs.write(name, canonical_wav({.channels = 2, .sample_rate = 48000}, pcm16(samples)));
    }

    tessara::testing::ModalHelper boxes;
    WavFolder wavs;
};

}  // namespace tessara::test
