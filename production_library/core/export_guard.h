#pragma once
// No C++ exception leaves an export: each body runs inside GuardedExport,
// which turns one into the export's own failure value.  The argument checks
// of the exports are here too.

#include <exception>

#include "core/dongle_log.h"
#include "core/result_codes.h"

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

}  // namespace brennock
