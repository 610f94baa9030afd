#pragma once
// Log sites of the library.  Every line is "Fun:<function>  : <message>",
// written to the library's logging channel only while logging was switched on
// at load; with logging off a site costs one test and formats nothing.
//
//   CX_INFO("OpenDevice", "Open DeviceID[%d] OK", id);

#include "core/dvk_log.h"

namespace calderix {

/// True when LogStatus read exactly "ON" at load; never changes afterwards.
extern bool LogEnabled;

inline constexpr int kLogChannelId = 666;

}  // namespace calderix

#define CX_LOG_AT(level, flag, function, format, ...)                                                                  \
    do {                                                                                                               \
        if (::calderix::LogEnabled) {                                                                                  \
            ::calderix::dvk::LogWrite(::calderix::kLogChannelId, level, flag, "Fun:%s  : " format,                     \
                                      function __VA_OPT__(, ) __VA_ARGS__);                                            \
        }                                                                                                              \
    } while (0)

/// Step details of the clock set-up.
#define CX_DETAIL(function, format, ...) CX_LOG_AT(0, 0, function, format __VA_OPT__(, ) __VA_ARGS__)
/// Progress.
#define CX_INFO(function, format, ...) CX_LOG_AT(1, 0, function, format __VA_OPT__(, ) __VA_ARGS__)
/// Recoveries.
#define CX_WARN(function, format, ...) CX_LOG_AT(3, 0, function, format __VA_OPT__(, ) __VA_ARGS__)
/// Failures.
#define CX_ERROR(function, format, ...) CX_LOG_AT(4, 1, function, format __VA_OPT__(, ) __VA_ARGS__)
