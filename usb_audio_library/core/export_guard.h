#pragma once
// No C++ exception leaves an export: each body runs inside one of these, which
// turns an exception into an error code (and a failure line in the log).

#include <exception>
#include <new>

#include "core/error_codes.h"
#include "core/log.h"

namespace calderix {

template <typename Body>
int GuardedExport(const char* function, Body&& body) noexcept
{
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
    try {
        body();
    } catch (const std::exception& e) {
        CX_ERROR(function, "unexpected failure: %s", e.what());
    } catch (...) {
        CX_ERROR(function, "unexpected failure");
    }
}

}  // namespace calderix
