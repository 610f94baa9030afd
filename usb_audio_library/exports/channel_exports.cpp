// Channel counts, channel creation, lanes and digital I/O.

#include "calderix.h"
#include "core/channels.h"
#include "core/export_guard.h"

using calderix::GuardedExport;
using calderix::SlotExport;
namespace err = calderix::err;

// Passes channel and digital I/O calls from the C interface to the calderix implementation. Calls
// on a device already in a slot go through SlotExport, which hands the lambda a slot index for the
// DeviceID; the two channel creators pass the DeviceID on unchanged. Lambdas that capture by
// reference are valid only while the export is running, so they must not be kept for later.
CALDERIX_API int AI_Channels(int DeviceID)
{
    return SlotExport("AI_Channels", DeviceID, [](int index) { return calderix::AiChannelCount(index); });
}

CALDERIX_API int AO_Channels(int DeviceID)
{
    return SlotExport("AO_Channels", DeviceID, [](int index) { return calderix::AoChannelCount(index); });
}

CALDERIX_API int DIO_Channels(int DeviceID)
{
    return SlotExport("DIO_Channels", DeviceID, [](int index) { return calderix::DioChannelCount(index); });
}

// Uses GuardedExport because CreateAoChannelImpl is given the DeviceID itself, not a slot index.
CALDERIX_API int Create_AO_Channel(int DeviceID)
{
    // The name handed to the guard has a Fast_ prefix that the exported symbol lacks;
    // Create_AI_Channel does the same.
    return GuardedExport("Fast_Create_AO_Channel", [&] { return calderix::CreateAoChannelImpl(DeviceID); });
}

CALDERIX_API int Create_AI_Channel(int DeviceID)
{
    return GuardedExport("Fast_Create_AI_Channel", [&] { return calderix::CreateAiChannelImpl(DeviceID); });
}

CALDERIX_API int Set_AI_Lane_Info(int DeviceID, int laneCount, int channelsPerLane)
{
    return SlotExport("Set_AI_Lane_Info", DeviceID,
                      [&](int index) { return calderix::SetAiLaneInfoImpl(index, laneCount, channelsPerLane); });
}

CALDERIX_API int Set_AO_Lane_Info(int DeviceID, int laneCount, int channelsPerLane)
{
    return SlotExport("Set_AO_Lane_Info", DeviceID,
                      [&](int index) { return calderix::SetAoLaneInfoImpl(index, laneCount, channelsPerLane); });
}

CALDERIX_API int DIO_Set_Output_Value(int DeviceID, int channel, int value)
{
    return SlotExport("DIO_Set_Output_Value", DeviceID,
                      [&](int index) { return calderix::DioSetOutputValueImpl(index, channel, value); });
}

CALDERIX_API int DIO_Get_Input_Value(int DeviceID, int channel, int* value)
{
    // Tested before the slot lookup, so the result for a null value does not depend on the
    // DeviceID. DioGetInputValueImpl is not reached.
    if (value == nullptr) return GuardedExport("DIO_Get_Input_Value", [] { return err::InvalidPara; });
    return SlotExport("DIO_Get_Input_Value", DeviceID,
                      [&](int index) { return calderix::DioGetInputValueImpl(index, channel, value); });
}
