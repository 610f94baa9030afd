#include "utils/process.h"

#include "utils/logger.h"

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

}  // namespace tessara
