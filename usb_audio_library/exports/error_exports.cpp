// ParseErrCode: the text of an error code.

#include "calderix.h"
#include "core/error_table.h"

CALDERIX_API const char* ParseErrCode(int language, int code)
{
    try {
        return calderix::ErrorText(language, code);
    } catch (...) {
        return calderix::kErrorTypeNotFound;
    }
}
