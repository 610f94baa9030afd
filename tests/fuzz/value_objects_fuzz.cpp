// Every line reader of the value objects on any report line (a received
// line: no line end inside, no white space at either end).

#include "fuzz_support.h"

#include "common/parsing/value_object_line_readers.h"
#include "cores/vo/ble_blue_vo.h"
#include "cores/vo/blue_vo.h"
#include "cores/vo/client_characteristic_vo.h"
#include "cores/vo/client_service_vo.h"
#include "cores/vo/le_blue_vo.h"

using namespace tessara;

namespace {

bool is_address(const QString& a)
{
    if (a.size() != 12) {
        return false;
    }
    for (const QChar c : a) {
        if (!QStringLiteral("0123456789abcdefABCDEF").contains(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString line = tessara::fuzz::text_of(data, size).trimmed();

    for (const auto& vo : {parse_from_text<BlueVO>(line), parse_from_quick_search_text<BlueVO>(line)}) {
        if (vo) {
            // A classic device always has a real address.
            FUZZ_CHECK(is_address(vo->device_address()));
            FUZZ_CHECK(*vo == *vo);
        }
    }
    for (const auto& vo : {parse_from_text<LEBlueVO>(line), parse_from_quick_search_text<LEBlueVO>(line)}) {
        if (vo) {
            FUZZ_CHECK(*vo == *vo);
        }
    }
    for (const auto& vo : {parse_from_text<BLEBlueVO>(line), parse_from_quick_search_text<BLEBlueVO>(line)}) {
        if (vo) {
            FUZZ_CHECK(!vo->device_address().isEmpty());
        }
    }
    if (const auto vo = parse_from_text<ClientServiceVO>(line)) {
        FUZZ_CHECK(!vo->uuid().isEmpty());
    }
    if (const auto vo = parse_from_text<ClientCharacteristicVO>(line)) {
        (void)vo->handle();
    }
    return 0;
}
