#pragma once
// Output level ranges (relays) and input gain ranges: the range for a level,
// the range registers, and the calibration of the chosen range put in force.

namespace calderix {

int DaGainControlImpl(int DeviceIndex, int channel, double level);
int DaRelayControlImpl(int DeviceIndex, int layout, double** rows, int channelCount, int samplesPerChannel, int apply);
int AdGainControlImpl(int DeviceIndex, int channel, double level, int fixed);
int GetAiAutoGainImpl(int DeviceIndex, int channel, int* range);

}  // namespace calderix
