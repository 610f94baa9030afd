// Exports whose work is not built into this version of the library yet: each
// answers "No support the device" (-2943) and touches nothing.

#include "calderix.h"
#include "core/error_codes.h"

// The arguments are named in the header; here they are unused.
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {
constexpr int kNotBuilt = calderix::err::NoSupportDevice;
}  // namespace

CALDERIX_API int Dvk_Play_Wav(int DeviceID, const char* wavPath, double sampleRate, int outputChannel, double level)
{
    return kNotBuilt;
}
CALDERIX_API int Dvk_Start_Play_Wav(int DeviceID, const char* wavPath, double sampleRate, int outputChannel,
                                    double level)
{
    return kNotBuilt;
}
CALDERIX_API int Dvk_Stop_Play_Wav(void)
{
    return kNotBuilt;
}
CALDERIX_API int DvkStartAcquisition(int DeviceID, double sampleRate, double durationSeconds, int inputChannel,
                                     const char* wavPath, double scale)
{
    return kNotBuilt;
}
CALDERIX_API int Dvk_Start_Acquisition(int DeviceID, double sampleRate, double durationSeconds, int inputChannel,
                                       const char* wavPath, double scale)
{
    return kNotBuilt;
}
CALDERIX_API int Dvk_Stop_Acquisition(void)
{
    return kNotBuilt;
}
