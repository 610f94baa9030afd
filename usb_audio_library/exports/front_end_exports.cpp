// Input coupling, terminal configuration, impedance, IEPE and triggers.

#include "calderix.h"
#include "core/export_guard.h"
#include "core/front_end.h"

using calderix::GuardedExport;
using calderix::SlotExport;
namespace err = calderix::err;

// Carries input coupling, trigger, terminal and IEPE settings from the C interface to the
// front-end implementation. SlotExport turns the DeviceID into a slot index, and the lambda adds
// the remaining arguments. Some device-wide exports share an implementation with a per-channel
// export and fill in a fixed channel argument.
CALDERIX_API int AD_DC_Enable(int DeviceID, unsigned char coupling)
{
    // The fixed 0 is the channel argument, so this call does the same work as Channel_AD_DC_Enable
    // with channel 0.
    return SlotExport("AD_DC_Enable", DeviceID,
                      [&](int index) { return calderix::ChannelAdDcEnableImpl(index, coupling, 0); });
}

CALDERIX_API int Channel_AD_DC_Enable(int DeviceID, unsigned char coupling, int channel)
{
    return SlotExport("Channel_AD_DC_Enable", DeviceID,
                      [&](int index) { return calderix::ChannelAdDcEnableImpl(index, coupling, channel); });
}

CALDERIX_API int Set_AI_Trigger(int DeviceID, unsigned char type, double timeoutSeconds)
{
    // The type and timeout are not range-checked at this level; SetAiTriggerImpl receives them as
    // given.
    return SlotExport("Set_AI_Trigger", DeviceID,
                      [&](int index) { return calderix::SetAiTriggerImpl(index, type, timeoutSeconds); });
}

CALDERIX_API int Set_AO_Trigger(int DeviceID, unsigned char type, double timeoutSeconds)
{
    return SlotExport("Set_AO_Trigger", DeviceID,
                      [&](int index) { return calderix::SetAoTriggerImpl(index, type, timeoutSeconds); });
}

CALDERIX_API int Send_Internal_Trigger(int DeviceID)
{
    return SlotExport("Send_Internal_Trigger", DeviceID,
                      [&](int index) { return calderix::SendInternalTriggerImpl(index); });
}

CALDERIX_API int Get_Terminal_Impedance(int DeviceID, int direction, int* count, char* list)
{
    // One null pointer is enough to refuse the call, and this happens before the slot lookup, so
    // neither count nor list has been written at that point.
    if (count == nullptr || list == nullptr) {
        return GuardedExport("Get_Terminal_Impedance", [] { return err::InvalidPara; });
    }
    return SlotExport("Get_Terminal_Impedance", DeviceID,
                      [&](int index) { return calderix::GetTerminalImpedanceImpl(index, direction, count, list); });
}

CALDERIX_API int Set_Terminal_Impedance(int DeviceID, int direction, int choice)
{
    return SlotExport("Set_Terminal_Impedance", DeviceID,
                      [&](int index) { return calderix::SetTerminalImpedanceImpl(index, direction, choice); });
}

CALDERIX_API int Set_Terminal_Config(int DeviceID, int direction, int config)
{
    // The -1 goes where the channel number would. For direction 0 and config 2 the implementation
    // gets (index, 0, 2, -1), exactly what Set_Channel_Terminal_Config sends when its channel is
    // -1.
    return SlotExport("Set_Terminal_Config", DeviceID,
                      [&](int index) { return calderix::SetChannelTerminalConfigImpl(index, direction, config, -1); });
}

CALDERIX_API int Get_Channel_Terminal_Config(int DeviceID, int direction, int* config)
{
    return SlotExport("Get_Channel_Terminal_Config", DeviceID,
                      [&](int index) { return calderix::GetChannelTerminalConfigImpl(index, direction, config); });
}

CALDERIX_API int Set_Channel_Terminal_Config(int DeviceID, int direction, int config, int channel)
{
    return SlotExport("Set_Channel_Terminal_Config", DeviceID, [&](int index) {
        // Direction, config and channel are all int, so swapping two of them still compiles;
        // config comes before channel here.
        return calderix::SetChannelTerminalConfigImpl(index, direction, config, channel);
    });
}

CALDERIX_API int Set_AI_IEPE(int DeviceID, unsigned char channel, unsigned char on)
{
    // Here the channel precedes the value, unlike the coupling call. Being unsigned char, a
    // channel of 256 converted by the prototype arrives as 0, and -1 arrives as 255.
    return SlotExport("Set_AI_IEPE", DeviceID, [&](int index) { return calderix::SetAiIepeImpl(index, channel, on); });
}

CALDERIX_API int Zelmot_ModeSwitch(int DeviceID, unsigned short mode)
{
    // The mode is an unsigned short, so 65536 would arrive as 0.
    return SlotExport("Zelmot_ModeSwitch", DeviceID,
                      [&](int index) { return calderix::ZelmotModeSwitchImpl(index, mode); });
}
