#pragma once
// Sample timing: the block sizes of a stream in packets, the transfer
// time-outs, and the sample clock shared by output and input.

namespace calderix {

/// USB packets per transfer for a block (at least 1), in 64 bits.
long long PacketsForSamples(long long samplesPerBlock, int DeviceIndex, int direction);
/// Samples per channel that `packets` carry (0 for a direction without
/// channels).
long long SamplesForPackets(long long packets, int direction, int DeviceIndex);
/// The packet count a transfer is stored with: 1 to 12000, else 256.
int StoredPacketCount(long long packets);

/// The maximum packet size of the slot's bulk endpoint of a direction
/// (model 26 only needs it); 0 when there is none.
int BulkPacketSize(int DeviceIndex, int direction);

int DaqTimingImpl(int DeviceIndex, int direction, double sampleRate, int samplesPerBlock, double* actualRate,
                  int* actualSamples);

}  // namespace calderix
