#pragma once
// Streaming of sample blocks: the output stream (caller -> ring -> bulk-out
// transfers on the slot's writer thread) and the input stream (bulk-in
// transfers on the reader thread -> ring -> caller), their stops, the
// conversions between volts and device words, and the error counters.

namespace calderix {

inline constexpr int kThreadStillActive = 259;

// Output, on the DeviceIndex.
int StartAOImpl(int DeviceIndex, int DeviceID);
int WriteDoubleDataImpl(int DeviceIndex, int layout, double** rows, int channelCount, int samplesPerChannel,
                        double timeoutSeconds);
int WaitAODoneImpl(int DeviceIndex, double timeoutSeconds);
void StopAOImpl(int DeviceIndex, int DeviceID);
int ClearAOBufferImpl(int DeviceIndex);
int GetAOErrCntImpl(int DeviceIndex, unsigned short* errorCount, unsigned char* sof, unsigned char* eof,
                    unsigned char* be);

// Input, on the DeviceIndex.
int StartAIImpl(int DeviceIndex, int DeviceID);
int ReadDoubleDataImpl(int DeviceIndex, int samplesPerChannel, int layout, double** rows, double timeoutSeconds);
void StopAIImpl(int DeviceIndex, int DeviceID);
int ClearBufferImpl(int DeviceIndex, int direction);
int GetAIErrCntImpl(int DeviceIndex, unsigned short* errorCount);

/// Starts the writer / reader thread of a slot whose ring is ready.
void StartWriterThread(int DeviceIndex);
void StartReaderThread(int DeviceIndex);

/// Ends both streams of a slot without the exports' side rules (unload,
/// closing and re-opening a device).  With `code` non-zero, each direction
/// that was streaming keeps it as its error, so the owner's next write or
/// read fails.
void EndSlotStreams(int DeviceIndex, int code);

}  // namespace calderix
