#include "common/audio/sound_devices.h"

#include "common/audio/port_audio_sound_devices.h"

#include <mutex>

namespace tessara {

namespace {
std::mutex backend_mutex;
std::shared_ptr<SoundDevices> installed_backend;
}  // namespace

std::shared_ptr<SoundDevices> sound_devices()
{
    {
        std::lock_guard lock(backend_mutex);
        if (installed_backend) {
            return installed_backend;
        }
    }
    // The owner lives until destroy_singletons(); the pointer does not own it.
    return std::shared_ptr<SoundDevices>(std::shared_ptr<void>(), &PortAudioSoundDevices::instance());
}

void set_sound_devices(std::shared_ptr<SoundDevices> backend)
{
    std::lock_guard lock(backend_mutex);
    installed_backend = std::move(backend);
}

}  // namespace tessara
