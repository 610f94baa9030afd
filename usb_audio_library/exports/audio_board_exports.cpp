// The digital-audio board setters and ClearMemoryByPID.

#include "calderix.h"
#include "core/a2b_loader.h"
#include "core/audio_board.h"
#include "core/export_guard.h"

using calderix::GuardedExport;
namespace err = calderix::err;

// Shares SetRoutingInfo with SetOpticalInfo; the leading true picks the analog case. All the
// values are ints, so the compiler would not notice two of them swapped: keep the order the same
// in the signature and the call.
CALDERIX_API int SetAnalogInfo(int DeviceID, int side, int leftA, int leftB, int leftC, int rightA, int rightB,
                               int rightC)
{
    // The lambda captures the parameters by reference and so must run before the export returns.
    // The same holds for the other exports here.
    return GuardedExport("SetAnalogInfo", [&] {
        return calderix::SetRoutingInfo(true, DeviceID, side, leftA, leftB, leftC, rightA, rightB, rightC);
    });
}

// The optical counterpart of SetAnalogInfo, told apart only by the false flag, so a change to
// SetRoutingInfo affects both.
CALDERIX_API int SetOpticalInfo(int DeviceID, int side, int leftA, int leftB, int leftC, int rightA, int rightB,
                                int rightC)
{
    return GuardedExport("SetOpticalInfo", [&] {
        return calderix::SetRoutingInfo(false, DeviceID, side, leftA, leftB, leftC, rightA, rightB, rightC);
    });
}

// Takes a device index, not the DeviceID of the routing calls above. The two are different
// numbers, and an id passed here is not converted.
CALDERIX_API int SetBitDepth(int DeviceIndex, int side, int bits)
{
    return GuardedExport("SetBitDepth", [&] { return calderix::SetBitDepthOnSide(DeviceIndex, side, bits); });
}

CALDERIX_API int SetWordWidth(int DeviceIndex, int side, int width)
{
    return GuardedExport("SetWordWidth", [&] { return calderix::SetWordWidthOnSide(DeviceIndex, side, width); });
}

CALDERIX_API int SetMSBFirst(int DeviceIndex, int side, int msbFirst)
{
    return GuardedExport("SetMSBFirst", [&] { return calderix::SetMsbFirstOnSide(DeviceIndex, side, msbFirst); });
}

CALDERIX_API int SetDiv(int DeviceIndex, int side, int divider)
{
    return GuardedExport("SetDiv", [&] { return calderix::SetDivOnSide(DeviceIndex, side, divider); });
}

CALDERIX_API int SetFrameAndDataSync(int DeviceIndex, int side, int sync)
{
    return GuardedExport("SetFrameAndDataSync",
                         [&] { return calderix::SetFrameAndDataSyncOnSide(DeviceIndex, side, sync); });
}

// Takes a DeviceID although the setters around it take an index.
CALDERIX_API int SetChannelPara(int DeviceID)
{
    return GuardedExport("SetChannelPara", [&] { return calderix::SetChannelParaImpl(DeviceID); });
}

CALDERIX_API int SetEnable(int DeviceIndex, int side, int value)
{
    return GuardedExport("SetEnable", [&] { return calderix::SetEnableImpl(DeviceIndex, side, value); });
}

// Sets both directions in one call: each true flag says that the rate and ratio after it are to be
// applied. The single highSpeed value goes along for both.
CALDERIX_API int Zavrin_SetSampleRate(int DeviceID, double inputFrameRate, double inputMclkRatio,
                                      double outputFrameRate, double outputMclkRatio, int highSpeed)
{
    return GuardedExport("Zavrin_SetSampleRate", [&] {
        return calderix::ZavrinSetSampleRateImpl(DeviceID, true, inputFrameRate, inputMclkRatio, true, outputFrameRate,
                                                 outputMclkRatio, highSpeed);
    });
}

// Input only: the output flag is false and its rate and ratio are passed as 0 placeholders.
CALDERIX_API int Zavrin_SetDSISampleRate(int DeviceID, double inputFrameRate, double inputMclkRatio, int highSpeed)
{
    return GuardedExport("Zavrin_SetDSISampleRate", [&] {
        return calderix::ZavrinSetSampleRateImpl(DeviceID, true, inputFrameRate, inputMclkRatio, false, 0, 0,
                                                 highSpeed);
    });
}

// The mirror of the input call, with the flag and the zeros on the input side.
CALDERIX_API int Zavrin_SetDSOSampleRate(int DeviceID, double outputFrameRate, double outputMclkRatio, int highSpeed)
{
    return GuardedExport("Zavrin_SetDSOSampleRate", [&] {
        return calderix::ZavrinSetSampleRateImpl(DeviceID, false, 0, 0, true, outputFrameRate, outputMclkRatio,
                                                 highSpeed);
    });
}

CALDERIX_API int Zavrin_GetDSIBclkMclkDiv(int DeviceID, short* bclkDivider, short* mclkDivider)
{
    return GuardedExport("Zavrin_GetDSIBclkMclkDiv", [&] {
        // Both pointers are checked before the lookup, so a null in either one fails without
        // writing to the other. Both returns must have the same type for the lambda's return type
        // to be deduced.
        if (bclkDivider == nullptr || mclkDivider == nullptr) return err::InvalidPara;
        return calderix::ZavrinGetDividersImpl(DeviceID, true, bclkDivider, mclkDivider);
    });
}

// Differs from the DSI getter only in the false flag, which selects the output side; the null rule
// is the same.
CALDERIX_API int Zavrin_GetDSOBclkMclkDiv(int DeviceID, short* bclkDivider, short* mclkDivider)
{
    return GuardedExport("Zavrin_GetDSOBclkMclkDiv", [&] {
        if (bclkDivider == nullptr || mclkDivider == nullptr) return err::InvalidPara;
        return calderix::ZavrinGetDividersImpl(DeviceID, false, bclkDivider, mclkDivider);
    });
}

// Takes the dividers as int, while the getters hand them back as short. No range is checked at
// this level; the values go on as given.
CALDERIX_API int Zavrin_SetDSIBclkMclkDiv(int DeviceID, int bclkDivider, int mclkDivider)
{
    return GuardedExport("Zavrin_SetDSIBclkMclkDiv",
                         [&] { return calderix::ZavrinSetDividersImpl(DeviceID, true, bclkDivider, mclkDivider); });
}

// The false flag selects the output side, as in the matching getter.
CALDERIX_API int Zavrin_SetDSOBclkMclkDiv(int DeviceID, int bclkDivider, int mclkDivider)
{
    return GuardedExport("Zavrin_SetDSOBclkMclkDiv",
                         [&] { return calderix::ZavrinSetDividersImpl(DeviceID, false, bclkDivider, mclkDivider); });
}

// Shares GetFrameAndBitRateImpl with the AO call; true asks for the input side.
CALDERIX_API int GetAIFrameAndBitRate(int DeviceID, int* frameRate, int* bitRate)
{
    return GuardedExport("GetAIFrameAndBitRate",
                         [&] { return calderix::GetFrameAndBitRateImpl(DeviceID, true, frameRate, bitRate); });
}

// False asks for the output side; the arguments are otherwise those of the AI call.
CALDERIX_API int GetAOFrameAndBitRate(int DeviceID, int* frameRate, int* bitRate)
{
    return GuardedExport("GetAOFrameAndBitRate",
                         [&] { return calderix::GetFrameAndBitRateImpl(DeviceID, false, frameRate, bitRate); });
}

CALDERIX_API int ClearMemoryByPID(int processId)
{
    return GuardedExport("ClearMemoryByPID", [&] { return calderix::ClearMemoryByPidImpl(processId); });
}

// Addresses its target by a serial port name instead of a device number. Both strings are checked
// for null first, so WriteHFileImpl can count on two real pointers; an empty string still passes.
CALDERIX_API int Write_h_File(const char* serialPortName, const char* headerPath)
{
    return GuardedExport("Write_h_File", [&] {
        if (serialPortName == nullptr || headerPath == nullptr) return err::InvalidPara;
        return calderix::WriteHFileImpl(serialPortName, headerPath);
    });
}
