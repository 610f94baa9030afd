/*
 * Ends the process without running static destructors, hence the explicit log close and stream
 * flushes, and selects Qt's event loop.
 */
#include "utils/process.h"

#include "utils/logger.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace tessara {

void end_process(int code)
{
    logging::close_file_log();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void use_plain_event_loop()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }
}

}  // namespace tessara
