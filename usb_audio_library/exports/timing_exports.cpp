// Sample timing, the master clock and the serial-port format setters.

#include "calderix.h"
#include "core/export_guard.h"
#include "core/pll.h"
#include "core/sample_timing.h"

using calderix::GuardedExport;
using calderix::SlotExport;
namespace err = calderix::err;

// Sets the sample rate, master clock and serial format of a device. SlotExport finds the slot
// index, and the lambda passes the settings to the timing or clock implementation. Range checks
// are not made at this level; the one test here is for the two output pointers of the timing call.
CALDERIX_API int DAQ_Timing(int DeviceID, int direction, double sampleRate, int samplesPerBlock, double* actualRate,
                            int* actualSamples)
{
    // Both results are required, so a caller that does not need the actual rate must still pass a
    // variable for it.
    if (actualRate == nullptr || actualSamples == nullptr) {
        return GuardedExport("DAQ_Timing", [] { return err::InvalidPara; });
    }
    return SlotExport("DAQ_Timing", DeviceID, [&](int index) {
        // The requested rate and block size go in by value and the actual ones come back through
        // the pointers, so the caller's requested values stay unchanged.
        return calderix::DaqTimingImpl(index, direction, sampleRate, samplesPerBlock, actualRate, actualSamples);
    });
}

CALDERIX_API int Set_MCLK(int DeviceID, double mclkHz, int speedMode)
{
    return SlotExport("Set_MCLK", DeviceID, [&](int index) { return calderix::SetMclkImpl(index, mclkHz, speedMode); });
}

CALDERIX_API int Set_MCLK_Source_Info(int DeviceID, int direction, int source, int flag)
{
    // Direction, source and flag share one type; the order here must match SetMclkSourceInfoImpl,
    // as the compiler would accept any other.
    return SlotExport("Set_MCLK_Source_Info", DeviceID,
                      [&](int index) { return calderix::SetMclkSourceInfoImpl(index, direction, source, flag); });
}

CALDERIX_API int Set_Bit_Clk_Edge_Sync(int DeviceID, int direction, int value)
{
    return SlotExport("Set_Bit_Clk_Edge_Sync", DeviceID,
                      [&](int index) { return calderix::SetBitClkEdgeSyncImpl(index, direction, value); });
}

CALDERIX_API int Set_Frame_Info(int DeviceID, int direction, int frame, int flag1, int flag2)
{
    // Both flags are forwarded in the caller's order, flag1 first.
    return SlotExport("Set_Frame_Info", DeviceID,
                      [&](int index) { return calderix::SetFrameInfoImpl(index, direction, frame, flag1, flag2); });
}

CALDERIX_API int Set_MSB_First_and_Justified(int DeviceID, int direction, int msbFirst, int justified)
{
    return SlotExport("Set_MSB_First_and_Justified", DeviceID, [&](int index) {
        // One call carries both settings, so a caller changing only the justification must also
        // pass the msbFirst value it wants.
        return calderix::SetMsbFirstAndJustifiedImpl(index, direction, msbFirst, justified);
    });
}

CALDERIX_API int Set_Bit_Depth(int DeviceID, int direction, int bits)
{
    return SlotExport("Set_Bit_Depth", DeviceID,
                      [&](int index) { return calderix::SetBitDepthImpl(index, direction, bits); });
}

CALDERIX_API int Set_Word_Width(int DeviceID, int direction, int width)
{
    // Separate from Set_Bit_Depth: a call here passes on the width alone, with no bit depth
    // alongside it.
    return SlotExport("Set_Word_Width", DeviceID,
                      [&](int index) { return calderix::SetWordWidthImpl(index, direction, width); });
}

CALDERIX_API int Set_Channel_Num(int DeviceID, int direction, int channels)
{
    return SlotExport("Set_Channel_Num", DeviceID,
                      [&](int index) { return calderix::SetChannelNumImpl(index, direction, channels); });
}
