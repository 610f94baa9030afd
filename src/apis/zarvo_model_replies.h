#pragma once
// Readers of the Zarvo replies that the BLE tool's model waits for.  Each
// takes the reply lines as the pipeline hands them over; the scan reports
// that stream in during a scan are removed first (`without_scan_reports`),
// and a reply that held nothing else counts as no reply.

#include "cores/vo/client_characteristic_vo.h"
#include "cores/vo/client_service_vo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessara::zarvo_model_reply {

/// The reply without scan report lines; nothing when none is left.
std::optional<QStringList> without_scan_reports(const std::optional<QStringList>& lines);

/// "ok" in any letter case.
bool contains_ok(const QStringList& lines);
QList<ClientServiceVO> services(const QStringList& lines);
QList<ClientCharacteristicVO> characteristics(const QStringList& lines);
/// The value after "Read Data =" on the reply's last line, trimmed.
std::optional<QString> read_data(const QStringList& lines);
/// "0x" and the first four hex digits after `keyword` ":" on the first line
/// that holds them ("Service Handle", "Charecteristic Handle"); else empty.
QString server_handle(const QStringList& lines, const QString& keyword);
/// The value after "Value:" on the reply's last line, trimmed.
std::optional<QString> server_value(const QStringList& lines);
/// "Notify is not open!" for "0x0008", "ok", or the reply itself.
QString server_write_result(const QStringList& lines);
/// The PHY verdict before the error table: "ok", the two known failures,
/// or the code text (the "Code:" value of the last line, else the reply),
/// trimmed.  `is_code` tells which.
struct PhyReading {
    QString text;
    bool is_code = false;
};
PhyReading phy(const QStringList& lines);

}  // namespace tessara::zarvo_model_reply
