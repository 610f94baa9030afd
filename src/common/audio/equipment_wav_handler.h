#pragma once
// Plays test signals and WAV files and records audio, through a Pellion unit
// (the Calderix library) or a sound device of the PC, block by block: a
// tenth of a second per block.  Every operation blocks until it ends, so
// callers run it on a worker thread and stop it with set_playing(false).
//
// Playback state and recordings are announced on AudioSignalBus from the
// operation's thread: audio_playing(true) before interface blocks (once for a
// sound device), audio_playing(false) when an operation ends however it ends,
// and a copy of the rolling capture buffer after the 1st, 6th, 11th ... block.
//
// The sound-device output stream is kept open and running between playbacks
// on the same device, rate and channel count.  One playback at a time writes
// to it: a second one started while it is held fails at once.
//
// A WAV file played through a unit is heard to its end: once the last block
// is written, the handler waits (bounded) until the library has played out
// what it still queues, then stops the output.  A stop asked for with
// set_playing(false) still stops the output at once.
//
// An operation that fails logs why; last_failure() gives that text to the
// thread that ran it, for callers that show it to the user.

#include "common/audio/audio_generator.h"
#include "common/audio/calderix_binding.h"
#include "common/audio/number_arg.h"
#include "common/audio/sound_devices.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tessara {

class BlockSequence;
class RollingBuffer;
class SampleMatrix;

class EquipmentWavHandler {
public:
    /// Loads the library (LibraryLoadError when it cannot be loaded).
    explicit EquipmentWavHandler(int device_id = -1, int sample_rate = 48000);
    /// Closes the cached output stream.
    ~EquipmentWavHandler();
    EquipmentWavHandler(const EquipmentWavHandler&) = delete;
    EquipmentWavHandler& operator=(const EquipmentWavHandler&) = delete;

    static QString dll_path() { return CalderixBinding::dll_path(); }

    // Settings, made before an operation starts.

    /// True lets operations run; false ends every running one before its next block.
    void set_playing(bool flag);
    void set_device_id(int id);
    void set_equip_read_sample_rate(int rate);
    void set_wdm_output_channels(int count);
    void set_wdm_input_channels(int count);
    /// Opens (or reuses) the output stream now, so the first playback starts at once.
    void pre_warm_wdm_output_stream();
    /// Called on a capture's thread right before each copy of its rolling
    /// buffer is made for publication (none when null).  A receiver that
    /// keeps a copy only until a newer one comes lets go of it here: the
    /// rolling buffer then moves that copy along in place instead of making
    /// a second buffer of its size.  Any thread may set it; once the set has
    /// returned, the hook it replaced is not called any more.
    void set_before_publication(std::function<void()> hook);

    int device_id() const { return device_id_.load(); }
    int sample_rate() const { return sample_rate_.load(); }
    bool is_playing() const { return playing_.load(); }

    // Pellion unit.
    bool send_wav_to_equipment_by_pellion(const QString& path);
    bool send_sine_wave_to_equipment(int sample_rate = 48000, NumberArg frequency = 1000, NumberArg peak = 1.0);
    bool send_white_noise_to_equipment(int sample_rate = 48000, NumberArg amplitude = 1.0);
    bool send_pink_noise_to_equipment(int sample_rate = 48000, NumberArg amplitude = 1.0);
    bool receive_from_equipment(int sample_rate = 16000, std::int64_t duration_ms = 500);

    // Sound device.
    bool send_wav_to_equipment_by_wdm(const QString& path);
    bool send_sine_wave_by_wdm(int sample_rate = 48000, NumberArg frequency = 1000, NumberArg peak = 1.0);
    bool send_white_noise_by_wdm(int sample_rate = 48000, NumberArg amplitude = 1.0);
    bool send_pink_noise_by_wdm(int sample_rate = 48000, NumberArg amplitude = 1.0);
    bool receive_from_equipment_by_wdm(int sample_rate = 16000, std::int64_t duration_ms = 500);

    /// Samples per channel a capture keeps: min(rate x ms / 1000, 5 x rate).
    static std::int64_t buffer_length(std::int64_t sample_rate, std::int64_t duration_ms);

    /// Why the last operation run on the calling thread gave false: the text
    /// of its first ERROR (or WARNING) line; empty when it succeeded or raised.
    static QString last_failure();

    /// What a playback waits beyond the queued audio for the output to drain.
    static constexpr double DRAIN_MARGIN_SECONDS = 1.0;

    struct StopToken;
    struct OutputLease;
    enum class Signal { Sine, WhiteNoise, PinkNoise };

private:
    /// What an operation works with, copied at its start.
    struct Setup {
        int device_id;
        int sample_rate;
        int output_channels;
        int input_channels;
    };

    std::shared_ptr<StopToken> new_token_();
    void drop_token_(const std::shared_ptr<StopToken>& token);
    Setup setup_() const;

    /// Creates the unit's output (input) channels and gives their count; on a
    /// failure: the ERROR line, the direction stopped again when it was
    /// created or marked, the end announced, and -1.
    int create_channels_(bool output, int id);
    bool interface_playback_(Signal signal, const QString* path, int rate, const NumberArg* first,
                             const NumberArg* second);
    bool wdm_signal_playback_(Signal signal, int rate, const NumberArg* first, const NumberArg* second);
    std::unique_ptr<BlockSequence> make_signal_(Signal signal, int rate, const NumberArg* first,
                                                const NumberArg* second, int channels, int block);

    /// The cached output stream for the key, opened when needed, for one
    /// playback (`hold`) or just kept (pre-warm).  Raises SoundDeviceError when
    /// it cannot be opened, StateError when a running playback holds it.
    std::shared_ptr<OutputLease> output_stream_(int device_id, int rate, int channels, int block, bool hold);
    void release_output_stream_(const std::shared_ptr<OutputLease>& lease);
    /// Closes the cached stream, or marks it stale when a playback holds it.
    void close_cached_output_stream_();

    /// The error rule, the failure noted for last_failure().
    bool check_(int result, const QString& check_name, int id, bool log_success = true);
    /// Logs `text` at ERROR (WARNING when `warning`) and notes it as the
    /// operation's failure, unless one was noted before.
    static void fail_(const QString& text, bool warning = false);
    /// Lets the output play out what the library queues, `queued_seconds` at
    /// most plus the margin; returns at once when a stop is asked for.  False
    /// when the output failed or did not drain in time.
    bool drain_output_(int id, double queued_seconds, const std::function<bool()>& stopped);

    /// Calls the hook before a publication, then publishes a copy of `buffer`.
    void publish_snapshot_(RollingBuffer& buffer);
    void publish_(const SampleMatrix& buffer);
    void announce_(bool playing);

    CalderixBinding calderix_;
    AudioGenerator generator_;

    std::atomic<int> device_id_;
    std::atomic<int> sample_rate_;
    std::atomic<int> output_channels_{0};
    std::atomic<int> input_channels_{0};
    std::atomic<bool> playing_{true};

    std::mutex tokens_mutex_;
    std::vector<std::shared_ptr<StopToken>> tokens_;

    std::mutex stream_mutex_;
    std::shared_ptr<OutputLease> cached_;  // the stream, its key, held or not

    std::mutex publication_mutex_;
    std::function<void()> before_publication_;
};

}  // namespace tessara
