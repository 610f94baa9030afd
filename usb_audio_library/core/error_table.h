#pragma once
// The error table and the detail record that some checks attach to a code.

#include <cstdint>
#include <span>

namespace calderix {

struct ErrorCodeRecord {
    int32_t code;
    const char* chinese;  // GBK
    const char* english;
};

inline constexpr int kErrorCodeCount = 117;
inline constexpr const char* kErrorTypeNotFound = "RizEZI error type not found";
inline constexpr int kDetailTextBytes = 256;

/// The whole table in its stored order.
std::span<const ErrorCodeRecord> ErrorCodeTable();

/// The record of a code, or nullptr.
const ErrorCodeRecord* FindErrorCodeRecord(int code);

/// Replaces LastErrorDetail: the code a failing check returns and its two
/// detail texts (each begins with a comma; the Chinese one in GBK).  Texts
/// longer than 255 bytes are cut.
void SetLastErrorDetail(int code, const char* englishDetail, const char* chineseDetailGbk);

/// Back to the state at load: code 0, empty texts.
void ResetLastErrorDetail();

/// The text of a code in the language the low 8 bits of `language` select
/// (1 English, anything else Chinese in GBK).  A code with the detail of
/// LastErrorDetail is composed in the calling thread's buffer for that
/// language, valid until the thread's next call; without `withDetail` the
/// table's text alone (the detail record is not read).
const char* ErrorText(int language, int code, bool withDetail = true);

}  // namespace calderix
