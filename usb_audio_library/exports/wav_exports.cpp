// WAV playback and capture.

#include "calderix.h"
#include "core/export_guard.h"
#include "core/wav_jobs.h"

using calderix::GuardedExport;

// Plays and records WAV files through the job code. The DeviceID is passed on without a slot
// lookup, and GuardedExport wraps each call. The file pending_exports.cpp defines the same six
// names, so only one of the two can be linked into a library.
CALDERIX_API int Dvk_Play_Wav(int DeviceID, const char* wavPath, double sampleRate, int outputChannel, double level)
{
    return GuardedExport("Dvk_Play_Wav",
                         [&] { return calderix::PlayWavImpl(DeviceID, wavPath, sampleRate, outputChannel, level); });
}

CALDERIX_API int Dvk_Start_Play_Wav(int DeviceID, const char* wavPath, double sampleRate, int outputChannel,
                                    double level)
{
    return GuardedExport("Dvk_Start_Play_Wav", [&] {
        return calderix::StartPlayWavImpl(DeviceID, wavPath, sampleRate, outputChannel, level);
    });
}

CALDERIX_API int Dvk_Stop_Play_Wav(void)
{
    // Takes no DeviceID, so the caller cannot choose which device's playback to stop.
    return GuardedExport("Dvk_Stop_Play_Wav", [] { return calderix::StopPlayWavImpl(); });
}

// Differs from Dvk_Start_Acquisition by one underscore and has the same parameters, but calls
// AcquireWavImpl instead of StartAcquisitionImpl.
CALDERIX_API int DvkStartAcquisition(int DeviceID, double sampleRate, double durationSeconds, int inputChannel,
                                     const char* wavPath, double scale)
{
    return GuardedExport("DvkStartAcquisition", [&] {
        return calderix::AcquireWavImpl(DeviceID, sampleRate, durationSeconds, inputChannel, wavPath, scale);
    });
}

CALDERIX_API int Dvk_Start_Acquisition(int DeviceID, double sampleRate, double durationSeconds, int inputChannel,
                                       const char* wavPath, double scale)
{
    return GuardedExport("Dvk_Start_Acquisition", [&] {
        // Sample rate and duration are neighbouring doubles, so exchanging them would compile.
        return calderix::StartAcquisitionImpl(DeviceID, sampleRate, durationSeconds, inputChannel, wavPath, scale);
    });
}

CALDERIX_API int Dvk_Stop_Acquisition(void)
{
    return GuardedExport("Dvk_Stop_Acquisition", [] { return calderix::StopAcquisitionImpl(); });
}
