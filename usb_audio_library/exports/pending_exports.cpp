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
CALDERIX_API int SetAnalogInfo(int DeviceID, int side, int leftA, int leftB, int leftC, int rightA, int rightB,
                               int rightC)
{
    return kNotBuilt;
}
CALDERIX_API int SetOpticalInfo(int DeviceID, int side, int leftA, int leftB, int leftC, int rightA, int rightB,
                                int rightC)
{
    return kNotBuilt;
}
CALDERIX_API int SetBitDepth(int DeviceIndex, int side, int bits)
{
    return kNotBuilt;
}
CALDERIX_API int SetWordWidth(int DeviceIndex, int side, int width)
{
    return kNotBuilt;
}
CALDERIX_API int SetMSBFirst(int DeviceIndex, int side, int msbFirst)
{
    return kNotBuilt;
}
CALDERIX_API int SetDiv(int DeviceIndex, int side, int divider)
{
    return kNotBuilt;
}
CALDERIX_API int SetFrameAndDataSync(int DeviceIndex, int side, int sync)
{
    return kNotBuilt;
}
CALDERIX_API int SetChannelPara(int DeviceID)
{
    return kNotBuilt;
}
CALDERIX_API int SetEnable(int DeviceIndex, int side, int value)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_SetSampleRate(int DeviceID, double inputFrameRate, double inputMclkRatio,
                                      double outputFrameRate, double outputMclkRatio, int highSpeed)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_SetDSISampleRate(int DeviceID, double inputFrameRate, double inputMclkRatio, int highSpeed)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_SetDSOSampleRate(int DeviceID, double outputFrameRate, double outputMclkRatio, int highSpeed)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_GetDSIBclkMclkDiv(int DeviceID, short* bclkDivider, short* mclkDivider)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_GetDSOBclkMclkDiv(int DeviceID, short* bclkDivider, short* mclkDivider)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_SetDSIBclkMclkDiv(int DeviceID, int bclkDivider, int mclkDivider)
{
    return kNotBuilt;
}
CALDERIX_API int Zavrin_SetDSOBclkMclkDiv(int DeviceID, int bclkDivider, int mclkDivider)
{
    return kNotBuilt;
}
CALDERIX_API int GetAIFrameAndBitRate(int DeviceID, int* frameRate, int* bitRate)
{
    return kNotBuilt;
}
CALDERIX_API int GetAOFrameAndBitRate(int DeviceID, int* frameRate, int* bitRate)
{
    return kNotBuilt;
}
CALDERIX_API int ClearMemoryByPID(int processId)
{
    return kNotBuilt;
}
CALDERIX_API int Write_h_File(const char* serialPortName, const char* headerPath)
{
    return kNotBuilt;
}
