#include "cores/vo/analysis_result.h"

#include <QHashFunctions>

namespace tessara {

std::size_t qHash(const AnalysisResult& r, std::size_t seed) noexcept
{
    // All four fields together; 0.0 and -0.0 compare equal, so hash them alike.
    auto norm = [](double v) { return v == 0.0 ? 0.0 : v; };
    return qHashMulti(seed, norm(r.Frequency), norm(r.THD), norm(r.THD_N), norm(r.RMS));
}

}  // namespace tessara
