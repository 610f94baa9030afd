// A stand-in for Calderix that lacks some of the functions the program binds:
// without ParseErrCode (a library the program must still take), or also
// without StartAI (one it must refuse).  Every function fails with -2954.

#include "calderix.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {
constexpr int kFails = -2954;
}

CALDERIX_API int GetUsbDeviceCount(int* count)
{
    return kFails;
}
CALDERIX_API int GetUsbDeviceName(int DeviceID, char* name)
{
    return kFails;
}
CALDERIX_API int Create_AO_Channel(int DeviceID)
{
    return kFails;
}
CALDERIX_API int AO_Channels(int DeviceID)
{
    return kFails;
}
CALDERIX_API int Create_AI_Channel(int DeviceID)
{
    return kFails;
}
CALDERIX_API int AI_Channels(int DeviceID)
{
    return kFails;
}
CALDERIX_API int DAQ_Timing(int DeviceID, int direction, double sampleRate, int samplesPerBlock, double* actualRate,
                            int* actualSamples)
{
    return kFails;
}
CALDERIX_API int StartAO(int DeviceID)
{
    return kFails;
}
CALDERIX_API int WriteDoubleData(int DeviceID, int layout, double** rows, int channelCount, int samplesPerChannel,
                                 double timeoutSeconds)
{
    return kFails;
}
CALDERIX_API void StopAO(int DeviceID) {}
#ifndef CALDERIX_STUB_WITHOUT_START_AI
CALDERIX_API int StartAI(int DeviceID)
{
    return kFails;
}
#endif
CALDERIX_API int ReadDoubleData(int DeviceID, int samplesPerChannel, int layout, double** rows, double timeoutSeconds)
{
    return kFails;
}
CALDERIX_API void StopAI(int DeviceID) {}
