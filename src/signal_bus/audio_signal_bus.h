#pragma once
#include "cores/sample_matrix.h"
#include "utils/singleton.h"

#include <QObject>

namespace tessara {

/// Playback state and recorded audio.
class AudioSignalBus : public QObject {
    Q_OBJECT
public:
    static AudioSignalBus& instance() { return singleton<AudioSignalBus>(); }

signals:
    /// True for every block handed to the output; false when playback or capture ends.
    void audio_playing(bool playing);
    /// A copy of the rolling capture buffer, channels x samples.
    void audio_received_signal(const tessara::SampleMatrix& buffer);

private:
    template <typename T>
    friend T& tessara::singleton();
    AudioSignalBus();
};

}  // namespace tessara
