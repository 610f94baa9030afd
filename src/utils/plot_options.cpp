/*
 * Keeps one process-wide set of chart options, created on first use.
 */
#include "utils/plot_options.h"

namespace tessara {

PlotOptions& plot_options()
{
    static PlotOptions options;
    return options;
}

}  // namespace tessara
