#pragma once
// The PC's sound devices as the audio engine sees them: host APIs, devices by
// their global index, and blocking streams of interleaved 32-bit floats.
//
// The process has one current backend, PortAudio unless something else was
// installed with `set_sound_devices` (a developer tool or a test may put a
// stand-in there).  Device indices are those the backend had when it started.

#include "cores/errors.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace tessara {

/// A sound-device call failed; the text is the backend's.
class SoundDeviceError : public TessaraError {
public:
    using TessaraError::TessaraError;
};

struct SoundHostApi {
    int index = -1;
    QString name;
};

struct SoundDeviceInfo {
    /// Global index over every host API.
    int index = -1;
    QString name;
    int host_api = -1;
    int max_input_channels = 0;
    int max_output_channels = 0;
    double default_sample_rate = 0.0;
};

/// What a stream is opened for.  Frames are interleaved 32-bit floats; the
/// latency is the device's default high latency.
struct SoundStreamParameters {
    int device = -1;
    int channels = 0;
    double sample_rate = 0.0;
    unsigned long frames_per_buffer = 0;
};

class SoundStream {
public:
    virtual ~SoundStream() = default;

    virtual void start() = 0;
    /// Stops at once, dropping what is queued.
    virtual void abort() = 0;
    /// Closes the stream (aborting it first when it runs); later calls fail.
    virtual void close() = 0;
    virtual bool is_active() const = 0;
    virtual bool is_closed() const = 0;

    /// Writes `frames` frames (frames x channels floats), blocking until the
    /// device has taken them.  True when the output ran dry before this
    /// write, which is no error.
    virtual bool write(const float* interleaved, std::size_t frames) = 0;
    /// Reads `frames` frames, blocking until they are there.  True when input
    /// was lost before this read; the frames read are still valid.
    virtual bool read(float* interleaved, std::size_t frames) = 0;

    const SoundStreamParameters& parameters() const { return parameters_; }

protected:
    explicit SoundStream(SoundStreamParameters parameters) : parameters_(parameters) {}

private:
    SoundStreamParameters parameters_;
};

class SoundDevices {
public:
    virtual ~SoundDevices() = default;

    /// Every host API, in index order.
    virtual std::vector<SoundHostApi> host_apis() = 0;
    /// Every device, in global index order.
    virtual std::vector<SoundDeviceInfo> devices() = 0;
    /// One device, or nothing for an index the backend does not have.
    virtual std::optional<SoundDeviceInfo> device(int index) = 0;

    /// Open (not started) streams; SoundDeviceError when that fails.
    virtual std::unique_ptr<SoundStream> open_output(const SoundStreamParameters& parameters) = 0;
    virtual std::unique_ptr<SoundStream> open_input(const SoundStreamParameters& parameters) = 0;
};

/// The current backend (PortAudio, started on first use, unless replaced).
std::shared_ptr<SoundDevices> sound_devices();
/// Replaces the current backend; nothing (or null) goes back to PortAudio.
void set_sound_devices(std::shared_ptr<SoundDevices> backend);

}  // namespace tessara
