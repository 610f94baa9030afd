// ParseErrCode: the text of an error code.  The table is constant data, so
// it answers while the library is not loaded too, without a detail then.

#include "calderix.h"
#include "core/error_table.h"
#include "core/library.h"

CALDERIX_API const char* ParseErrCode(int language, int code)
{
    try {
        return calderix::ErrorText(language, code, calderix::IsLoaded());
    } catch (...) {
        return calderix::kErrorTypeNotFound;
    }
}
