#pragma once
// The model of the BLE tool window: the chosen Zarvo dongle's interface, the
// BLE device store and the scan workers; scans, the RSSI filter, console
// commands, the link settings (RSSI, MTU, TX power, PHY), advertising and
// the GATT client and server commands.  No widget.
//
// Operations that wait for a reply block their caller (the window runs them
// on worker threads); the others return at once.  Scan reports that stream
// in during a scan are removed from every reply before it is read.

#include "common/console/message_converter.h"
#include "cores/constants.h"
#include "cores/enums.h"
#include "cores/vo/ble_blue_vo.h"
#include "cores/vo/client_characteristic_vo.h"
#include "cores/vo/client_service_vo.h"
#include "models/ble_scan/search_ble_blue_thread.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace tessara {

class BLEDeviceStorage;
class SerialManager;
class SerialPipeline;
class ZarvoAPI;

/// One dongle that answered the port probe.
struct BLEProbeResult {
    QString port;
    /// port + "@" + the firmware version ("COM5@V2.0.1").
    QString label;
    qint32 baudrate = ZARVO_DEFAULT_BAUDRATE;
    bool operator==(const BLEProbeResult&) const = default;
};

class BLEModel : public QObject {
    Q_OBJECT
public:
    /// Opens the store (by default `ble_devices.db` of the program folder);
    /// its error is passed on.  `pipeline`, when given, is the one every
    /// interface the model makes talks through (tests); it outlives the model.
    explicit BLEModel(std::shared_ptr<BLEDeviceStorage> storage = nullptr, SerialPipeline* pipeline = nullptr,
                      QObject* parent = nullptr);
    /// Ends every scan worker quietly (no command, no system line).
    ~BLEModel() override;

    /// The main window's pipeline, whose open port the probe leaves alone.
    /// The window's builder hands it over (it outlives the model); the model
    /// never makes the process-wide one itself, whose first use starts its
    /// port thread.  Unset, only the model's own port is left out.
    void set_main_pipeline(SerialPipeline* pipeline) { main_pipeline_ = pipeline; }

    std::shared_ptr<ZarvoAPI> get_api() const { return api_; }
    BLEDeviceStorage& storage() const { return *storage_; }

    // ------------------------------------------------ dongle and scan
    /// Probes `ports` (by default the system's) for Zarvo dongles in
    /// parallel, at most 32 at a time; the answering ones in the order their
    /// probes finished.  The ports the model's interface and the main
    /// window's pipeline hold are skipped.
    /// Busy is announced on the BLE bus around it.  Any thread.
    QList<BLEProbeResult> get_all_sn(const std::optional<QStringList>& ports = std::nullopt) const;
    /// Opens the dongle on `com`; reports "Equipment Connected!" or
    /// "Equipment Connected Failed: " + error as a system line.
    void connect_equipment(const QString& com, qint32 baudrate = ZARVO_DEFAULT_BAUDRATE);
    void disconnect_api();
    /// ">SD:Connect=" + type + "_" + address + CR LF.
    void connect_blue(const QString& address, int connect_type);
    void disconnect_blue();
    void reset_blue();
    void search_blue();
    bool is_search_running() const;
    QList<BLEBlueVO> filter_blue_by_rssi(int rssi_threshold);
    QList<BLEBlueVO> get_current_device_list();
    std::optional<ble_model::SearchBlueThread::PerformanceStats> get_search_performance_stats() const;
    void cleanup_resources();
    /// Ends every scan worker quietly (program exit).
    void shutdown();

    // ------------------------------------------------ console
    static QString transform_text(const QString& text, DisplayModeEnum source_mode, DisplayModeEnum target_mode);
    static DisplayModeEnum get_text_original_mode(const QString& text);
    /// Sends `command` as it stands; without an open port the system line
    /// "Please connect to the equipment first!" instead.
    void send_command_to_equipment(const QString& command);

    // ------------------------------------------------ link settings
    /// The connected device's RSSI; 1 when it cannot be read.
    int get_rssi();
    void set_mtu(int value);
    void set_tx_power(int value);
    /// "ok", a known failure, or "Set PHY Failed: " + the error's text.
    /// Throws without a reply or for a code that is not a number.
    QString set_phy(int tx_value, int rx_value);

    // ------------------------------------------------ advertising and GATT
    /// True when the dongle accepted; throws without a reply.
    bool init_advertising(const QString& data_type, int delay_time, int duration_time, const QString& data);
    void start_advertising();
    void stop_advertising();
    QList<ClientServiceVO> service_discovery();
    QList<ClientCharacteristicVO> character_discovery(const QString& start_handler, const QString& end_handler);
    /// (value, its hex form), or ("Empty", "Empty").
    QPair<QString, QString> read_characteristic(const QString& char_handle);
    void write_characteristic(const QString& char_handle, const QString& write_type, int value_length,
                              const QString& value);
    void notify_characteristic(const QString& char_handle);
    /// The new service's handle, or empty; throws without a reply.
    QString server_add_service(const QString& service_uuid);
    /// The new characteristic's handle, or empty; throws without a reply or
    /// for properties that are not hexadecimal.
    QString server_add_characteristic(const QString& service_handle, const QString& character_uuid,
                                      const QString& read_permission, const QString& write_permission,
                                      const QString& properties, const QString& encrypt_1, const QString& encrypt_2);
    QString server_read_characteristic(const QString& char_handle);
    QString server_write_characteristic(const QString& char_handle, int value_length, const QString& value);
    /// The byte values of a read text, upper-case hex: Latin-1 codes when
    /// every character is below 256, else UTF-8.
    static QString _convert_to_hex(const QString& data);

signals:
    void blue_found_signal();
    void stop_search_signal();
    /// The serial layer gave up on the chosen dongle's `port` (unplugged,
    /// its reopening tries failed).
    void equipment_lost_signal(const QString& port);

private:
    /// Sends `command` and waits; the reply without scan reports, or nothing.
    std::optional<QStringList> query(const QString& command) const;
    /// Sends `command` without waiting (queued while the port is closed).
    void send(const QString& command) const;
    void release_finished_workers();
    /// Follows the give-up of the port thread that `api_` talks through.
    void watch_port_thread_();
    void port_given_up_(const QString& port);

    std::shared_ptr<BLEDeviceStorage> storage_;
    SerialPipeline* pipeline_;
    SerialPipeline* main_pipeline_ = nullptr;
    std::shared_ptr<ZarvoAPI> api_;
    /// Every worker not yet finished, the current one last.
    std::vector<std::unique_ptr<ble_model::SearchBlueThread>> workers_;
    ble_model::SearchBlueThread* current_worker_ = nullptr;
    QPointer<SerialManager> watched_manager_;
};

}  // namespace tessara
