#pragma once
// The PortAudio backend of the sound-device layer.  PortAudio is initialised
// once per process, when the owner is first asked for, and terminated when
// the owner goes with the other process-wide instances (destroy_singletons),
// after the windows and their handlers.  Device indices stay those of the
// initialisation: starting PortAudio again to see new devices would
// invalidate open streams and the indices the windows hold.

#include "common/audio/sound_devices.h"
#include "utils/singleton.h"

#include <mutex>

namespace tessara {

class PortAudioSoundDevices : public SoundDevices {
public:
    /// The process's owner; SoundDeviceError when PortAudio cannot start.
    static PortAudioSoundDevices& instance() { return singleton<PortAudioSoundDevices>(); }

    ~PortAudioSoundDevices() override;
    PortAudioSoundDevices(const PortAudioSoundDevices&) = delete;
    PortAudioSoundDevices& operator=(const PortAudioSoundDevices&) = delete;

    std::vector<SoundHostApi> host_apis() override;
    std::vector<SoundDeviceInfo> devices() override;
    std::optional<SoundDeviceInfo> device(int index) override;
    std::unique_ptr<SoundStream> open_output(const SoundStreamParameters& parameters) override;
    std::unique_ptr<SoundStream> open_input(const SoundStreamParameters& parameters) override;

private:
    template <typename T>
    friend T& tessara::singleton();
    PortAudioSoundDevices();

    std::unique_ptr<SoundStream> open_(const SoundStreamParameters& parameters, bool output);
    std::optional<SoundDeviceInfo> device_locked_(int index) const;

    // Every call that is not on one stream (lists, opening, closing).
    std::mutex mutex_;
};

}  // namespace tessara
