/*
 * Turns NRF error codes into names and descriptions by looking them up in a map that the private
 * constructor fills once and the methods here only read. The overloads that take text pass it
 * through read_code and then call the integer overloads, so both forms share one lookup. A code
 * absent from the table gives a fallback text, while a text that is not a number throws.
 */
#include "models/nrf_error_handler.h"

#include "cores/errors.h"
#include "utils/logger.h"
#include "utils/py_text.h"

namespace tessara {
namespace {

// The sign is added after the padding and does not count towards the two digits: 8 gives "08" and
// -10 gives "-0A".
QString hex_code(int code)
{
    // Widened to 64 bits before the negation, because the lowest int has no positive counterpart
    // in int.
    const QString digits = QString::number(code < 0 ? -static_cast<qint64>(code) : code, 16).toUpper();
    return (code < 0 ? QStringLiteral("-") : QString()) + digits.rightJustified(2, QLatin1Char('0'));
}

}  // namespace

const NRFErrorHandler& NRFErrorHandler::instance()
{
    // Built on the first call; the language runs this initialisation once even if several threads
    // arrive together.
    static const NRFErrorHandler handler;
    return handler;
}

NRFErrorHandler::NRFErrorHandler()
    : error_codes_{
          {0, {"Success", "NRF_SUCCESS"}},
          {1, {"SVC handler is missing", "NRF_ERROR_SVC_HANDLER_MISSING"}},
          {2, {"SoftDevice has not been enabled", "NRF_ERROR_SOFTDEVICE_NOT_ENABLED"}},
          {3, {"Internal Error", "NRF_ERROR_INTERNAL"}},
          {4, {"No Memory for operation", "NRF_ERROR_NO_MEM"}},
          {5, {"Not found", "NRF_ERROR_NOT_FOUND"}},
          {6, {"Not supported", "NRF_ERROR_NOT_SUPPORTED"}},
          {7, {"Invalid Parameter", "NRF_ERROR_INVALID_PARAM"}},
          {8, {"Invalid state, operation disallowed in this state", "NRF_ERROR_INVALID_STATE"}},
          {9, {"Invalid Length", "NRF_ERROR_INVALID_LENGTH"}},
          {10, {"Invalid Flags", "NRF_ERROR_INVALID_FLAGS"}},
          {11, {"Invalid Data", "NRF_ERROR_INVALID_DATA"}},
          {12, {"Invalid Data size", "NRF_ERROR_DATA_SIZE"}},
          {13, {"Operation timed out", "NRF_ERROR_TIMEOUT"}},
          {14, {"Null Pointer", "NRF_ERROR_NULL"}},
          {15, {"Forbidden Operation", "NRF_ERROR_FORBIDDEN"}},
          {16, {"Bad Memory Address", "NRF_ERROR_INVALID_ADDR"}},
          {17, {"Busy", "NRF_ERROR_BUSY"}},
          {18, {"Maximum connection count exceeded", "NRF_ERROR_CONN_COUNT"}},
          {19, {"Not enough resources for operation", "NRF_ERROR_RESOURCES"}},
      }
{}

int NRFErrorHandler::read_code(const QString& error_code)
{
    const QString text = py::strip(error_code);
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    bool ok = false;
    // The prefix is cut off first, so "0x0008" is parsed as "0008" and gives 8. toInt also fails
    // for a number outside the range of int, so "0xFFFFFFFF" throws just as letters would.
    const int value = hex ? text.mid(2).toInt(&ok, 16) : text.toInt(&ok, 10);
    if (!ok) {
        throw InvalidValueError(
            QStringLiteral("invalid literal for int() with base %1: '%2'").arg(hex ? 16 : 10).arg(error_code));
    }
    return value;
}

QString NRFErrorHandler::get_error_description(int error_code) const
{
    const auto found = error_codes_.find(error_code);
    if (found == error_codes_.end()) {
        // Code 20, for example, is not in the table and gives "Unknown error code: 0x14".
        return QStringLiteral("Unknown error code: 0x") + hex_code(error_code);
    }
    return found->second.description;
}

QString NRFErrorHandler::get_error_description(const QString& error_code) const
{
    return get_error_description(read_code(error_code));
}

QString NRFErrorHandler::get_error_name(int error_code) const
{
    const auto found = error_codes_.find(error_code);
    return found == error_codes_.end() ? QStringLiteral("UNKNOWN_ERROR") : found->second.name;
}

QString NRFErrorHandler::get_error_name(const QString& error_code) const
{
    return get_error_name(read_code(error_code));
}

void NRFErrorHandler::list_all_errors() const
{
    TLOG_DEBUG("NRF Error Codes:");
    TLOG_DEBUG("{}", QString(50, QLatin1Char('-')));
    // std::map iterates by key, so the codes are logged in ascending order.
    for (const auto& [code, entry] : error_codes_) {
        TLOG_DEBUG("0x{}: {} - {}", hex_code(code), entry.name, entry.description);
    }
}

}  // namespace tessara
