// The readers of the replies the BLE tool's model waits for, on any reply
// (its lines, as the command interface hands them on), and the NRF code
// reading of the PHY result.

#include "fuzz_support.h"

#include "apis/zarvo_model_replies.h"

#include <QStringList>

using namespace tessara;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList raw;
    for (const QString& line : tessara::fuzz::text_of(data, size).split(QLatin1Char('\r'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) {
            raw.append(t);
        }
    }
    const std::optional<QStringList> reply = zarvo_model_reply::without_scan_reports(raw);
    if (!reply) {
        return 0;
    }
    FUZZ_CHECK(!reply->isEmpty());
    (void)zarvo_model_reply::contains_ok(*reply);
    for (const ClientServiceVO& service : zarvo_model_reply::services(*reply)) {
        FUZZ_CHECK(!service.uuid().isEmpty());
    }
    for (const ClientCharacteristicVO& characteristic : zarvo_model_reply::characteristics(*reply)) {
        FUZZ_CHECK(!characteristic.handle().isEmpty());
    }
    if (const auto value = zarvo_model_reply::read_data(*reply)) {
        FUZZ_CHECK(*value == value->trimmed() || value->isEmpty());
    }
    for (const QString& keyword : {QStringLiteral("Service Handle"), QStringLiteral("Charecteristic Handle")}) {
        const QString handle = zarvo_model_reply::server_handle(*reply, keyword);
        FUZZ_CHECK(handle.isEmpty() || (handle.size() == 6 && handle.startsWith(QLatin1String("0x"))));
    }
    (void)zarvo_model_reply::server_value(*reply);
    (void)zarvo_model_reply::server_write_result(*reply);
    (void)zarvo_model_reply::phy(*reply);
    return 0;
}
