/*
 * Looks up the text of an error code and, when the last recorded detail belongs to that code,
 * joins the two. A failing check stores its detail with SetLastErrorDetail, and ErrorText later
 * matches it by code. The detail record is one per process and guarded by its lock, while composed
 * texts live in per-thread buffers.
 */
#include "core/error_table.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace calderix {
namespace {

constexpr ErrorCodeRecord kTable[] = {
#include "error_texts_gbk.inc"
};
// Stops the build when a record is added or removed without changing kErrorCodeCount.
static_assert(std::size(kTable) == kErrorCodeCount);

struct ErrorDetail {
    std::mutex lock;
    int code = 0;
    char englishDetail[kDetailTextBytes] = {};
    char chineseDetail[kDetailTextBytes] = {};
};

// constinit guarantees initialisation at compile time, so the record is usable during the start-up
// of other static objects.
constinit ErrorDetail LastErrorDetail;

void CopyText(char (&to)[kDetailTextBytes], const char* from)
{
    // A null text becomes an empty one, and snprintf always ends the copy with a zero.
    std::snprintf(to, sizeof to, "%s", from ? from : "");
}

}  // namespace

std::span<const ErrorCodeRecord> ErrorCodeTable()
{
    return kTable;
}

const ErrorCodeRecord* FindErrorCodeRecord(int code)
{
    for (const ErrorCodeRecord& record : kTable) {
        if (record.code == code) return &record;
    }
    return nullptr;
}

void SetLastErrorDetail(int code, const char* englishDetail, const char* chineseDetailGbk)
{
    std::lock_guard guard(LastErrorDetail.lock);
    LastErrorDetail.englishDetail[0] = '\0';
    LastErrorDetail.chineseDetail[0] = '\0';
    CopyText(LastErrorDetail.englishDetail, englishDetail);
    CopyText(LastErrorDetail.chineseDetail, chineseDetailGbk);
    LastErrorDetail.code = code;
}

void ResetLastErrorDetail()
{
    SetLastErrorDetail(0, "", "");
}

const char* ErrorText(int language, int code, bool withDetail)
{
    const bool english = (language & 0xFF) == 1;
    const ErrorCodeRecord* record = FindErrorCodeRecord(code);
    if (record == nullptr) return kErrorTypeNotFound;
    const char* text = english ? record->english : record->chinese;
    if (!withDetail) return text;

    // One buffer per calling thread and language: a text handed out stays
    // intact while other threads, or the other language, compose theirs.
    static thread_local char composed[2][kDetailTextBytes];
    std::lock_guard guard(LastErrorDetail.lock);
    // A detail left by another code is not appended; the plain table text is returned.
    if (LastErrorDetail.code != code) return text;
    char* buffer = composed[english ? 1 : 0];
    std::snprintf(buffer, kDetailTextBytes, "%s%s", text,
                  english ? LastErrorDetail.englishDetail : LastErrorDetail.chineseDetail);
    return buffer;
}

}  // namespace calderix
