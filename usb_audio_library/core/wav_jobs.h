#pragma once
// The WAV jobs: playback of a file on a device's outputs and capture of its
// inputs into a file, blocking or on a thread of their own (one play and
// one record slot for the process).

namespace calderix {

int PlayWavImpl(int DeviceID, const char* wavPath, double sampleRate, int outputChannel, double level);
int StartPlayWavImpl(int DeviceID, const char* wavPath, double sampleRate, int outputChannel, double level);
int StopPlayWavImpl();
int AcquireWavImpl(int DeviceID, double sampleRate, double durationSeconds, int inputChannel, const char* wavPath,
                   double scale);
int StartAcquisitionImpl(int DeviceID, double sampleRate, double durationSeconds, int inputChannel, const char* wavPath,
                         double scale);
int StopAcquisitionImpl();

/// Load: makes the two job slots, so that they outlive the unload (which
/// runs before the objects made after it at process exit).
void PrepareWavJobs();
/// Unload: both job threads are told to stop and are joined.
void EndWavJobs();

}  // namespace calderix
