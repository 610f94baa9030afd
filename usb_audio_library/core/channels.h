#pragma once
// Channel counts, the creation of an output or input channel, the lanes of
// the digital-audio models and the digital I/O bits.

namespace calderix {

/// The channel counts of a slot (by model code, board version and lanes).
int AiChannelCount(int DeviceIndex);
int AoChannelCount(int DeviceIndex);
int DioChannelCount(int DeviceIndex);

// The exports.  Creation takes the DeviceID (it opens the device); the
// others a DeviceIndex.
int CreateAoChannelImpl(int DeviceID);
int CreateAiChannelImpl(int DeviceID);
int SetAoLaneInfoImpl(int DeviceIndex, int laneCount, int channelsPerLane);
int SetAiLaneInfoImpl(int DeviceIndex, int laneCount, int channelsPerLane);
int DioSetOutputValueImpl(int DeviceIndex, int channel, int value);
int DioGetInputValueImpl(int DeviceIndex, int channel, int* value);

}  // namespace calderix
