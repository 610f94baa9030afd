// Calderix's error-text lookup (ParseErrCode) for any language selector and
// code, with any detail texts attached to a code.
//
// Input: 4 bytes selector, 4 bytes code, 4 bytes the code of the detail,
// then the English and the Chinese detail separated by a zero byte.

#include "fuzz_support.h"

#include "calderix.h"
#include "core/error_table.h"

#include <cstring>
#include <string>

using tessara::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    const int language = static_cast<int>(in.u32());
    // Mostly codes near the table's range, sometimes any.
    const std::uint32_t raw = in.u32();
    const int code = (raw & 0x80000000u) ? static_cast<int>(raw) : -static_cast<int>(raw % 4096);
    const std::uint32_t raw_detail = in.u32();
    const int detail_code = (raw_detail & 1) ? code : -static_cast<int>(raw_detail % 4096);
    const QByteArray rest = in.rest();
    const qsizetype zero = rest.indexOf('\0');
    const std::string english = rest.left(zero < 0 ? rest.size() : zero).toStdString();
    const std::string chinese = zero < 0 ? std::string() : rest.mid(zero + 1).toStdString();

    calderix::ResetLastErrorDetail();
    const char* plain = ParseErrCode(language, code);
    FUZZ_CHECK(plain != nullptr);
    const std::string plain_text = plain;
    const calderix::ErrorCodeRecord* record = calderix::FindErrorCodeRecord(code);
    if (record == nullptr) {
        FUZZ_CHECK(plain_text == calderix::kErrorTypeNotFound);
    } else {
        FUZZ_CHECK(plain_text == ((language & 0xFF) == 1 ? record->english : record->chinese));
    }

    calderix::SetLastErrorDetail(detail_code, english.c_str(), chinese.c_str());
    const char* detailed = ParseErrCode(language, code);
    FUZZ_CHECK(detailed != nullptr);
    const std::string detailed_text = detailed;
    // The table text first, then at most one detail of at most 255 bytes.
    FUZZ_CHECK(detailed_text.compare(0, plain_text.size(), plain_text) == 0);
    FUZZ_CHECK(detailed_text.size() <= plain_text.size() + 255);
    calderix::ResetLastErrorDetail();
    return 0;
}
