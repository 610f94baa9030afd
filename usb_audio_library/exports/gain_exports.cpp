// Output level ranges, relays and input gain.

#include "calderix.h"
#include "core/export_guard.h"
#include "core/gain_ranges.h"

using calderix::GuardedExport;
using calderix::SlotExport;
namespace err = calderix::err;

// Forwards output level, relay and input gain calls to the gain code. Calls with a DeviceID are
// resolved to a slot index first, while the relay call already receives the index and only has it
// checked.
CALDERIX_API int DA_Gain_Control(int DeviceID, int channel, double level)
{
    return SlotExport("DA_Gain_Control", DeviceID,
                      [&](int index) { return calderix::DaGainControlImpl(index, channel, level); });
}

CALDERIX_API int DA_Relay_Control(int DeviceIndex, int layout, double** rows, int channelCount, int samplesPerChannel,
                                  int apply)
{
    return GuardedExport("DA_Relay_Control", [&] {
        // DeviceIndex is a slot number, so it is tested against the tables rather than looked up
        // as a DeviceID.
        if (!calderix::Tables().IsSlot(DeviceIndex)) return err::DeviceIndexNotFound;
        return calderix::DaRelayControlImpl(DeviceIndex, layout, rows, channelCount, samplesPerChannel, apply);
    });
}

CALDERIX_API int AD_Gain_Control(int DeviceID, int channel, double level, int fixed)
{
    return SlotExport("AD_Gain_Control", DeviceID,
                      [&](int index) { return calderix::AdGainControlImpl(index, channel, level, fixed); });
}

CALDERIX_API int Get_AI_Auto_Gain(int DeviceID, int channel, int* range)
{
    return GuardedExport("Get_AI_Auto_Gain", [&] {
        // Must stay first, because the next statement writes through range.
        if (range == nullptr) return err::InvalidPara;
        *range = -3;
        // Looked up after -3 is stored, so an unknown device returns DeviceIndexNotFound and
        // leaves -3 in the caller's variable.
        const int index = calderix::GetDeviceIndexByStructure(DeviceID);
        return index < 0 ? err::DeviceIndexNotFound : calderix::GetAiAutoGainImpl(index, channel, range);
    });
}
