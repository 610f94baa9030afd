#pragma once
// The command interface of the Zarvo BLE dongle.  Every command it sends is
// first shown in the BLE console as a sent line (Codes mode), then goes
// through the Zarvo serial pipeline; all objects share the one Zarvo port and
// port thread.  A query without a reply gives nothing.  Any thread may call
// any operation.

#include "apis/dongle_api.h"
#include "cores/constants.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tessara {

class ZarvoAPI : public DongleAPI {
public:
    /// Over a new Zarvo pipeline (all share the one Zarvo port thread).
    explicit ZarvoAPI(QString port = QStringLiteral("COM22"), qint32 baudrate = ZARVO_DEFAULT_BAUDRATE);
    /// Over `pipeline`, which outlives this object.
    explicit ZarvoAPI(SerialPipeline& pipeline, QString port = QStringLiteral("COM22"),
                      qint32 baudrate = ZARVO_DEFAULT_BAUDRATE);
    ~ZarvoAPI() override;

    /// Echoes `command` on the BLE bus, then sends it exactly as given.  With
    /// `read_response`, the reply lines joined by LF, or nothing when none
    /// came.  `sensitive` masks the text and its reply lines in the log.
    std::optional<QString> execute_command(const QString& command, bool read_response = false, double timeout = 5.0,
                                           std::optional<bool> close_after_run = std::nullopt, bool show_cmd = true,
                                           bool sensitive = false);

    /// The firmware version ("2.0.1"), or the empty text.
    QString sys_info_get(bool show_cmd = false);
    void start_search();
    void stop_search(bool show_cmd = false);
    /// `address`: the address type, "_" and the address.
    void connect_ble_blue(const QString& address, bool show_cmd = false);
    /// Drops the BLE link (sent with no line end); `notice`, when given, is
    /// told when the command has been written.
    void disconnect(std::shared_ptr<WriteNotice> notice = {});
    void reset();
    /// The RSSI of the connected device; 1 when it cannot be read.
    int get_connected_ble_rssi();
    void set_conencted_ble_mtu(int value);
    void set_tx_power(int value);

protected:
    /// Shows the command in the BLE console as sent.
    void before_send(const QString& command) override;
};

}  // namespace tessara
