#pragma once
// No C++ exception leaves an export: each body runs inside GuardedExport,
// which turns one into the export's own failure value.  The argument checks
// of the exports are here too.

#include <exception>
#include <initializer_list>

#include "core/dongle_log.h"
#include "core/result_codes.h"
#include "core/text_codec.h"

namespace brennock {

template <typename Body>
int GuardedExport(int failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

/// A device export given a null argument: "传入参数为空" and 6.
inline int RefuseNullDeviceArgument()
{
    WriteDongleLog("传入参数为空");
    return code::kNullArgument;
}

/// A database export given a null argument: "参数无效!" and 0.
inline int RefuseNullDatabaseArgument()
{
    WriteDongleLog("参数无效!");
    return code::kFailed;
}

/// Whether every given text can be read: the callers' texts are UTF-8, and
/// one that is not is refused whole rather than read with its bytes
/// replaced.  Null entries (optional texts) pass.
inline bool ReadableTexts(std::initializer_list<const char*> texts)
{
    for (const char* text : texts) {
        if (text != nullptr && !IsUtf8(text)) return false;
    }
    return true;
}

/// A device export given a text it cannot read: "传入参数无效" and 6, before
/// anything is done.
inline int RefuseUnreadableDeviceText()
{
    WriteDongleLog("传入参数无效");
    return code::kNullArgument;
}

/// A database export given a text it cannot read: "参数无效!" and 0, before
/// anything is done.
inline int RefuseUnreadableDatabaseText()
{
    return RefuseNullDatabaseArgument();
}

}  // namespace brennock
