#pragma once
// The main window's model: finds the dongles on the serial ports, opens the
// chosen one, runs the dongle operations of the main window, lists the
// playback devices and plays WAV files, and starts the search and console
// send workers.  Made once on the GUI thread by the main window presenter.
//
// The dongle interface is replaced on the GUI thread only; operations that
// run on worker threads take a copy of it when they start.  Operations that
// wait for a reply (get_all_sn, get_connect_info, get_rssi ...) must not run
// on the GUI thread.  Without an interface every dongle operation throws
// StateError.

#include "apis/zolten_api.h"
#include "common/audio/equipment_handler.h"
#include "common/audio/equipment_wav_handler.h"
#include "common/serial/serial_pipeline.h"
#include "common/serial/serial_port_list.h"
#include "cores/constants.h"
#include "cores/enums.h"
#include "cores/vo/blue_vo.h"
#include "cores/vo/le_blue_vo.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace tessara {

namespace home_model {
class SearchBlueThread;
}
class SearchLEBlueThread;
class SendCommandThread;

/// One probed dongle: its label (model word "@" serial number) and rate.
struct ProbedDongle {
    QString port;
    QString label;
    qint32 baudrate = 0;
    bool operator==(const ProbedDongle&) const = default;
};

class HomeModel : public QObject {
    Q_OBJECT
public:
    using PortLister = std::function<QList<SerialPortInfo>()>;

    /// Longest wait for the headset disconnect to be written to the previous
    /// dongle before another port is opened.
    static constexpr int DISCONNECT_WRITE_WAIT_MSEC = 500;
    /// Longest wait for an ending playback before a new one starts.
    static constexpr int PLAYBACK_JOIN_WAIT_MSEC = 1000;

    /// Loads the Calderix library for the two audio handlers (its loader's
    /// error passes out).  The interfaces made here talk through `pipeline`.
    explicit HomeModel(SerialPipeline& pipeline = SerialPipeline::instance(), QObject* parent = nullptr);
    /// Stops the playback and the search workers and waits for them.
    ~HomeModel() override;

    /// The ports the probe looks at; `SerialPortList::available_ports` unless set.
    void set_port_lister(PortLister lister);

    std::shared_ptr<ZoltenQAPI> get_api() const;
    SerialPipeline& pipeline() const { return pipeline_; }

    // ------------------------------------------------------------ dongle
    /// The dongles on the serial ports, in the order their probes finished.
    /// The port this window holds open is not probed: its dongle comes
    /// first, as an earlier probe found it.  Blocks for the whole probe: run
    /// it on a worker of a Tavrelle future (the probe pool hands its results
    /// to the thread that made it).
    QList<ProbedDongle> get_all_sn();
    void connect_equipment(const QString& port, qint32 baudrate = ZOLTEN_DEFAULT_BAUDRATE);
    void disconnect_api();
    /// Waits, at most `timeout_ms`, until every command queued for the open
    /// port has been written (the program's exit: a search's stop must not
    /// stay behind in the queue).  True when none is left.
    bool wait_for_queued_commands(int timeout_ms);
    /// (address, name); two empty texts when the dongle reports none.
    std::pair<QString, QString> get_connect_info();
    QString transform_text(const QString& text, DisplayModeEnum source, DisplayModeEnum target) const;
    static DisplayModeEnum get_text_original_mode(const QString& text);
    void send_command_to_equipment(const QString& command);

    // ------------------------------------------------------------ queue-only operations
    void connect_blue(const QString& address);
    void connect_le_blue(const QString& address);
    void disconnect_blue();
    void spp_connect_blue(const QString& address);
    void spp_connect_le_blue(const QString& address);
    void reset_blue();
    void open_a2dp_control();
    void open_lea_control();
    void open_hfp_control();
    void open_lev_control();
    void set_a2dp_stream(bool enable);
    void set_blue_vol(int volume);
    void set_blue_mic_vol(int gain);
    void send_at_command(const QString& at_command);
    void make_call();
    void hang_up_call();

    // ------------------------------------------------------------ waiting operations
    void set_hfp_wideband(bool enable);
    int get_rssi();
    int get_power();
    int get_spp_ch();
    QString get_a2dp_codec();
    QString get_hfp_codec();
    int get_sample_rate();
    QString get_avrcp_version();
    QString get_status();
    std::pair<QString, QString> get_device_address_and_name();
    QString get_output_mode();

    // ------------------------------------------------------------ playback
    QList<QPair<int, QString>> get_pellion_equipment_device();
    QList<QPair<int, QString>> get_wdm_equipment_device();
    void set_play_device(int index);
    /// Plays on a thread of the model's; returns at once.  Mode 0: a
    /// Pellion unit; mode 1: a sound device.
    void play_auido(const QString& path, int sample_rate = 16000, int mode = 0);
    void stop_audio();
    /// True while a playback thread of the model runs.
    bool playback_running() const;

    // ------------------------------------------------------------ searches
    void search_blue();
    void search_blue_quick();
    void search_le_blue();
    void search_le_blue_quick();

    EquipmentHandler& equipment_handler() { return *equipment_handler_; }
    EquipmentWavHandler& wav_handler() { return *wav_handler_; }

signals:
    /// Emitted on the search worker's thread: connect with a receiver context.
    void blue_found_signal(const QList<tessara::BlueVO>& devices);
    void le_blue_found_signal(const QList<tessara::LEBlueVO>& devices);
    void stop_search_signal();
    void stop_reading_signal();
    /// The serial layer gave up on the open dongle's `port` (unplugged).
    void equipment_lost_signal(const QString& port);

private:
    std::shared_ptr<ZoltenQAPI> api_or_throw_() const;
    /// The pipeline gave up on `port`: told on when it is the chosen dongle's.
    void port_given_up_(const QString& port);
    void start_classic_search_(const QString& mode);
    void start_le_search_(const QString& mode);
    /// Drops the ended workers of the kept lists.
    void prune_workers_();
    /// Waits (bounded) for the playback thread; true when none runs.
    bool join_playback_(int timeout_ms);

    SerialPipeline& pipeline_;
    PortLister port_lister_;
    /// Every dongle a probe has found, by the device its port leads to (the
    /// newest finding of a port wins).
    QMap<QString, ProbedDongle> found_dongles_;
    mutable std::mutex found_mutex_;
    std::shared_ptr<ZoltenQAPI> api_;  // GUI thread writes; copies taken under api_mutex_
    mutable std::mutex api_mutex_;

    std::unique_ptr<EquipmentHandler> equipment_handler_;
    std::unique_ptr<EquipmentWavHandler> wav_handler_;
    QMap<int, int> wdm_channels_;
    mutable std::mutex channels_mutex_;

    // Playback thread and whether it has ended.
    std::thread playback_thread_;
    std::shared_ptr<std::atomic<bool>> playback_ended_;

    // The newest worker of each kind and the earlier ones still running.
    QList<home_model::SearchBlueThread*> search_workers_;
    QList<SearchLEBlueThread*> le_search_workers_;
    QList<SendCommandThread*> send_workers_;
};

}  // namespace tessara
