#pragma once
// Ending a slot's streaming thread: the stop of each direction, also used
// by the channel creation and the task removal.

namespace calderix {

/// Ends the slot's output thread (see the output stream), waiting up to
/// `limitMs` (<= 0: 2000) before it aborts the endpoint's transfers and
/// waits for the end; the thread is joined either way.
void StopWrThread(int DeviceIndex, int limitMs, bool skipSleep, bool skipAbort);
/// The same for the input thread.
void StopRdThread(int DeviceIndex, int limitMs, bool skipSleep, bool skipAbort);

struct StreamThread;

/// Starts `body` (DeviceIndex -> exit code) as a stream thread named
/// "<name>-<DeviceIndex>" at time-critical priority where permitted, after
/// collecting one that has ended by itself.
void StartStreamThread(StreamThread& thread, int (*body)(int), int DeviceIndex, const char* name);

}  // namespace calderix
