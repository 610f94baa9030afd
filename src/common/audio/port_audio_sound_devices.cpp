/*
 * Carries device lists and sound streams over PortAudio, with check() turning its error codes into
 * SoundDeviceError. Opening a device gives a stream without a callback, so samples move through
 * blocking read and write calls on the caller's thread. Listing, opening and closing share the
 * owner's mutex; starting, aborting, reading and writing do not take it, so a blocked transfer
 * does not hold up the rest. Streams keep a reference to that mutex and must be gone before the
 * owner is.
 */
#include "common/audio/port_audio_sound_devices.h"

#include <portaudio.h>

#include <atomic>

namespace tessara {

namespace {

QString pa_text(PaError error)
{
    return QString::fromUtf8(Pa_GetErrorText(error));
}

void check(PaError error)
{
    if (error != paNoError) {
        throw SoundDeviceError(pa_text(error));
    }
}

class PortAudioStream final : public SoundStream {
public:
    PortAudioStream(PaStream* stream, const SoundStreamParameters& parameters, std::mutex& owner_mutex)
        : SoundStream(parameters), stream_(stream), owner_mutex_(owner_mutex)
    {}
    ~PortAudioStream() override
    {
        // close() throws when PortAudio reports an error, and an exception leaving a destructor
        // would end the program.
        try {
            close();
        } catch (...) {
            // Nothing to tell anyone on the way out.
        }
    }

    void start() override { check(Pa_StartStream(live_())); }
    void abort() override { check(Pa_AbortStream(live_())); }
    void close() override
    {
        // The flag is set before the attempt, so the handle is closed at most once: after a failed
        // close, a second call returns quietly and does not try again.
        if (closed_.exchange(true)) {
            return;
        }
        std::lock_guard lock(owner_mutex_);
        check(Pa_CloseStream(stream_));
    }
    // The flag is tested first because a closed handle may not be passed to PortAudio; a negative
    // error code counts as inactive.
    bool is_active() const override { return !closed_.load() && Pa_IsStreamActive(stream_) == 1; }
    bool is_closed() const override { return closed_.load(); }

    bool write(const float* interleaved, std::size_t frames) override
    {
        const PaError error = Pa_WriteStream(live_(), interleaved, static_cast<unsigned long>(frames));
        // An underflow means a gap came before these frames, which are still taken; it gives true
        // instead of an exception so that playback can go on.
        if (error == paOutputUnderflowed) {
            return true;
        }
        check(error);
        return false;
    }
    bool read(float* interleaved, std::size_t frames) override
    {
        const PaError error = Pa_ReadStream(live_(), interleaved, static_cast<unsigned long>(frames));
        if (error == paInputOverflowed) {
            return true;
        }
        check(error);
        return false;
    }

private:
    PaStream* live_() const
    {
        if (closed_.load()) {
            throw SoundDeviceError(QStringLiteral("stream is closed"));
        }
        return stream_;
    }

    PaStream* stream_;
    std::mutex& owner_mutex_;
    std::atomic<bool> closed_{false};
};

}  // namespace

PortAudioSoundDevices::PortAudioSoundDevices()
{
    // When this throws, the destructor does not run, so Pa_Terminate is not called for an
    // initialisation that failed.
    check(Pa_Initialize());
}

PortAudioSoundDevices::~PortAudioSoundDevices()
{
    Pa_Terminate();
}

std::vector<SoundHostApi> PortAudioSoundDevices::host_apis()
{
    std::lock_guard lock(mutex_);
    std::vector<SoundHostApi> apis;
    const PaHostApiIndex count = Pa_GetHostApiCount();
    if (count < 0) {
        throw SoundDeviceError(pa_text(count));
    }
    for (PaHostApiIndex i = 0; i < count; ++i) {
        if (const PaHostApiInfo* info = Pa_GetHostApiInfo(i)) {
            apis.push_back({i, QString::fromUtf8(info->name)});
        }
    }
    return apis;
}

// The caller holds mutex_. It is not recursive, so devices() must use this and not device(), which
// would lock it again.
std::optional<SoundDeviceInfo> PortAudioSoundDevices::device_locked_(int index) const
{
    // A failed count is a negative error code, so it also ends here as nullopt.
    if (index < 0 || index >= Pa_GetDeviceCount()) {
        return std::nullopt;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
    if (info == nullptr) {
        return std::nullopt;
    }
    SoundDeviceInfo device;
    device.index = index;
    device.name = QString::fromUtf8(info->name);
    device.host_api = info->hostApi;
    device.max_input_channels = info->maxInputChannels;
    device.max_output_channels = info->maxOutputChannels;
    device.default_sample_rate = info->defaultSampleRate;
    return device;
}

std::vector<SoundDeviceInfo> PortAudioSoundDevices::devices()
{
    std::lock_guard lock(mutex_);
    const PaDeviceIndex count = Pa_GetDeviceCount();
    if (count < 0) {
        throw SoundDeviceError(pa_text(count));
    }
    std::vector<SoundDeviceInfo> list;
    for (PaDeviceIndex i = 0; i < count; ++i) {
        if (auto device = device_locked_(i)) {
            list.push_back(std::move(*device));
        }
    }
    return list;
}

std::optional<SoundDeviceInfo> PortAudioSoundDevices::device(int index)
{
    std::lock_guard lock(mutex_);
    return device_locked_(index);
}

std::unique_ptr<SoundStream> PortAudioSoundDevices::open_output(const SoundStreamParameters& parameters)
{
    return open_(parameters, true);
}

std::unique_ptr<SoundStream> PortAudioSoundDevices::open_input(const SoundStreamParameters& parameters)
{
    return open_(parameters, false);
}

std::unique_ptr<SoundStream> PortAudioSoundDevices::open_(const SoundStreamParameters& parameters, bool output)
{
    std::lock_guard lock(mutex_);
    const PaDeviceInfo* info = parameters.device >= 0 && parameters.device < Pa_GetDeviceCount()
                                   ? Pa_GetDeviceInfo(parameters.device)
                                   : nullptr;
    if (info == nullptr) {
        throw SoundDeviceError(pa_text(paInvalidDevice));
    }
    PaStreamParameters stream{};
    stream.device = parameters.device;
    stream.channelCount = parameters.channels;
    stream.sampleFormat = paFloat32;
    stream.suggestedLatency = output ? info->defaultHighOutputLatency : info->defaultHighInputLatency;
    stream.hostApiSpecificStreamInfo = nullptr;
    PaStream* handle = nullptr;
    // The null callback selects blocking transfer, and the null side makes the stream one-way. A
    // failure throws before a PortAudioStream exists, so there is nothing to close.
    check(Pa_OpenStream(&handle, output ? nullptr : &stream, output ? &stream : nullptr, parameters.sample_rate,
                        parameters.frames_per_buffer, paNoFlag, nullptr, nullptr));
    return std::make_unique<PortAudioStream>(handle, parameters, mutex_);
}

}  // namespace tessara
