#pragma once
// The model of the WAV test window: its own device lister and players, the
// output-mode query of the dongle, and the plays and captures, each on a
// worker thread of its own.  Called on the GUI thread only.
//
// Plays and captures run on two players, so a play keeps its device, rate
// and channel count when a capture starts on another device.  A new play
// first stops the earlier play and waits (about a second at most) until its
// loop has ended; a new capture does the same with the earlier capture.  A
// run that will not end refuses the new start.  stop_play ends both.
//
// A play or capture that fails, and a start that is refused, is logged and
// announced with run_failed, whose text is the logged one.

#include "common/audio/audio_volume_converter.h"
#include "common/audio/equipment_handler.h"
#include "common/audio/equipment_wav_handler.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace tessara {

class ZoltenQAPI;

class WavModel : public QObject {
    Q_OBJECT
public:
    /// Loads the Calderix library for the lister and the players; fails with
    /// the loader's error when it cannot.
    explicit WavModel(std::shared_ptr<ZoltenQAPI> api);
    /// Stops every run and joins its thread.
    ~WavModel();
    WavModel(const WavModel&) = delete;
    WavModel& operator=(const WavModel&) = delete;

    double convert_single_value(double value, const QString& from_unit, const QString& to_unit) const;

    const std::vector<EquipmentEntry>& get_equipment_device();
    std::vector<SoundDeviceEntry> get_wdm_output_devices();
    std::vector<SoundDeviceEntry> get_wdm_input_devices();
    int get_equipment_ai_channel_num(int device_id);
    int get_wdm_device_channel_num(int device_id, const QString& kind = QStringLiteral("input"));

    /// "wdm", "pellion", "analog", or empty when the dongle gives no usable answer.
    QString get_output_mode();

    void set_wdm_output_channels(int count);
    void set_wdm_input_channels(int count);

    void play_sine_wave(int device_id, int sample_rate, int frequency, double peak,
                        const QString& mode = QStringLiteral("pellion"));
    void play_white_noise(int device_id, int sample_rate, const QString& mode = QStringLiteral("pellion"));
    void play_pink_noise(int device_id, int sample_rate, const QString& mode = QStringLiteral("pellion"));
    void play_wav_file(int device_id, int sample_rate, const QString& path,
                       const QString& mode = QStringLiteral("pellion"));
    /// Ends every play and capture of this model within one block.
    void stop_play();
    void start_receive_audio(int device_id, int sample_rate, int duration_ms,
                             const QString& mode = QStringLiteral("pellion"));
    /// Called on a capture's thread right before each buffer it publishes is
    /// made (EquipmentWavHandler::set_before_publication); null: none.
    void set_before_publication(std::function<void()> hook);

    const std::shared_ptr<ZoltenQAPI>& api() const { return api_; }
    /// The play (capture) run is still going.
    bool play_running() const { return play_.live(); }
    bool capture_running() const { return capture_.live(); }

    /// How long a start waits for the run it replaces.
    static constexpr int REPLACE_WAIT_MSEC = 1000;
    /// How long the destructor waits for each run before it joins it anyway.
    static constexpr int SHUTDOWN_WAIT_MSEC = 3000;

signals:
    /// A play or capture ended on a failure, or a start was refused: the text
    /// of its log line.  Emitted from the run's thread (or the caller's for a
    /// refusal).
    void run_failed(const QString& text);

private:
    struct Run {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
        bool live() const { return ended && !ended->load(); }
    };
    /// True when the routine succeeded.
    using Routine = std::function<bool(EquipmentWavHandler&)>;

    /// Stops the run on `handler` and waits up to `wait_ms` for it; true when
    /// none is left.
    static bool end_run_(Run& run, EquipmentWavHandler& handler, int wait_ms);
    void start_play_(int device_id, int sample_rate, const QString& what, Routine routine);
    void launch_(Run& run, EquipmentWavHandler& handler, const QString& what, Routine routine);

    std::shared_ptr<ZoltenQAPI> api_;
    AudioVolumeConverter converter_;
    EquipmentHandler lister_;
    EquipmentWavHandler player_;
    EquipmentWavHandler recorder_;
    Run play_;
    Run capture_;
};

}  // namespace tessara
