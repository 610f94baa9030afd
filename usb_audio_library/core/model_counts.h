#pragma once
// How many analog channels a model has in a direction (1 output, 0 input):
// as the channel exports report them, and as its identity and calibration
// memory reserves room for them.  The two differ on some models and boards.

namespace calderix {

enum class ChannelsOf {
    Device,  // the channels of the device (AO_Channels, AI_Channels)
    Memory,  // the channels the calibration memory holds values for
};

/// The count of a slot: by its model code, its board version and, on the
/// digital-audio models 17 and 25, the direction's lanes.
int ModelChannelCount(int DeviceIndex, int direction, ChannelsOf what);

}  // namespace calderix
