#pragma once
// The one path of every export: a call while the library is not loaded is
// answered at once, before anything of the library is touched; otherwise
// the body runs, and no C++ exception leaves it (an exception becomes an
// error code and a failure line in the log).

#include <exception>
#include <new>

#include "core/device_tables.h"
#include "core/error_codes.h"
#include "core/library.h"
#include "core/log.h"

namespace calderix {

template <typename Body>
int GuardedExport(const char* function, Body&& body) noexcept
{
    if (!IsLoaded()) return err::NotLoaded;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        CX_ERROR(function, "out of memory");
        return err::NotEnoughMemory;
    } catch (const std::exception& e) {
        CX_ERROR(function, "unexpected failure: %s", e.what());
        return err::UnexpectedFailure;
    } catch (...) {
        CX_ERROR(function, "unexpected failure");
        return err::UnexpectedFailure;
    }
}

template <typename Body>
void GuardedVoidExport(const char* function, Body&& body) noexcept
{
    if (!IsLoaded()) return;
    try {
        body();
    } catch (const std::exception& e) {
        CX_ERROR(function, "unexpected failure: %s", e.what());
    } catch (...) {
        CX_ERROR(function, "unexpected failure");
    }
}

/// GuardedExport of an export on a DeviceID: the body gets the slot's
/// DeviceIndex; a DeviceID without a slot gives -2953.
template <typename Body>
int SlotExport(const char* function, int DeviceID, Body&& body) noexcept
{
    return GuardedExport(function, [&] {
        const int index = GetDeviceIndexByStructure(DeviceID);
        return index < 0 ? err::DeviceIndexNotFound : body(index);
    });
}

}  // namespace calderix
