#pragma once
// The analog front end: input coupling, terminal configuration and
// impedance, IEPE current sources, start triggers and model 29's mode.
// Each works on register bits (read, change the named flags, write back).

namespace calderix {

inline constexpr int kTerminalDifferential = 3;
inline constexpr int kTerminalPseudoDifferential = 4;

// The exports, on a DeviceIndex.
int ChannelAdDcEnableImpl(int DeviceIndex, int coupling, int channel);
int SetChannelTerminalConfigImpl(int DeviceIndex, int direction, int config, int channel);
/// Also read by the channel creation (which has no channel to give).
int GetChannelTerminalConfigImpl(int DeviceIndex, int direction, int* config);
int SetTerminalImpedanceImpl(int DeviceIndex, int direction, int choice);
int GetTerminalImpedanceImpl(int DeviceIndex, int direction, int* count, char* list);
int SetAiIepeImpl(int DeviceIndex, int channel, int on);
int SetAiTriggerImpl(int DeviceIndex, int type, double timeoutSeconds);
int SetAoTriggerImpl(int DeviceIndex, int type, double timeoutSeconds);
int SendInternalTriggerImpl(int DeviceIndex);
int ZelmotModeSwitchImpl(int DeviceIndex, int mode);

}  // namespace calderix
