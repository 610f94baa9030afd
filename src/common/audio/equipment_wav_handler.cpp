/*
 * Plays test signals and WAV files to, and records from, a Pellion unit through the Calderix
 * library or a PC sound device. An operation copies the settings, clears its thread's failure
 * note, registers a stop token and moves blocks on the calling thread until the source ends, a
 * stop comes or a call fails. Playback pulls blocks from a BlockSequence; capture pushes them into
 * a RollingBuffer and publishes snapshots on the AudioSignalBus. Other threads steer a running
 * operation through the token list and the stale flag of the one cached output stream.
 */
#include "common/audio/equipment_wav_handler.h"

#include "common/audio/block_sequence.h"
#include "common/audio/rolling_buffer.h"
#include "cores/errors.h"
#include "cores/sample_matrix.h"
#include "signal_bus/audio_signal_bus.h"
#include "utils/logger.h"
#include "utils/py_format.h"
#include "utils/regular_file.h"

#include <QElapsedTimer>
#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace tessara {

namespace {

/// Create_AO_Channel / Create_AI_Channel: the direction streams for another caller.
constexpr int kAoTaskInUse = -2951;
constexpr int kAiTaskInUse = -2950;
// Handed to every block write and read of the unit. Stop tokens are looked at only between blocks,
// so a call that waits this long delays a stop by as much.
constexpr double kBlockTimeout = 10.0;
// Pause after each captured block in both capture loops. It is short against the tenth of a second
// that a requested block lasts.
constexpr auto kCapturePause = std::chrono::milliseconds(10);
/// WaitAODone: the time given ran out.
constexpr int kWaitWriteDoneTimeout = -2970;
/// The drain waits in slices of this many seconds, so a stop ends it soon.
constexpr double kDrainSliceSeconds = 0.1;

/// The first failure of the operation running on this thread.
thread_local QString t_failure;
// Kept apart from the text, so that a failure with an empty text still counts as the first one.
thread_local bool t_failed = false;

// Must run before the operation's first check_ or fail_: note_failure keeps what is already there,
// so an old failure on this thread would otherwise hide the new one.
void begin_operation()
{
    t_failure.clear();
    t_failed = false;
}

// Later failures are mostly consequences of the first, so they do not replace it.
void note_failure(const QString& text)
{
    if (!t_failed) {
        t_failed = true;
        t_failure = text;
    }
}

QString seconds(const QElapsedTimer& clock, int decimals = 2)
{
    return QString::number(static_cast<double>(clock.nsecsElapsed()) / 1e9, 'f', decimals);
}

/// A block as interleaved 32-bit floats, frames x channels.
void interleave(const SampleMatrix& block, std::vector<float>& frames)
{
    const std::size_t channels = block.channels();
    const std::size_t samples = block.samples();
    // The caller passes the same vector for each block; once it has grown to the block size,
    // further blocks of that size need no allocation.
    frames.resize(channels * samples);
    for (std::size_t c = 0; c < channels; ++c) {
        const double* row = block.row(c);
        for (std::size_t f = 0; f < samples; ++f) {
            // With 2 channels, sample 3 of channel 1 lands at 3 * 2 + 1 = 7.
            frames[f * channels + c] = static_cast<float>(row[f]);
        }
    }
}

// The inverse of interleave, widening back to double. `frames` must hold at least channels *
// samples values; nothing here checks it.
SampleMatrix deinterleave(const std::vector<float>& frames, std::size_t channels, std::size_t samples)
{
    SampleMatrix block(channels, samples);
    for (std::size_t c = 0; c < channels; ++c) {
        double* row = block.row(c);
        for (std::size_t f = 0; f < samples; ++f) {
            row[f] = static_cast<double>(frames[f * channels + c]);
        }
    }
    return block;
}

/// Channels of a sound file, read with libsndfile from a regular file that
/// was opened without waiting (a FIFO or device node never holds the call).
int file_channels(const QString& path)
{
    QFile source(path);
    QString reason;
    if (!open_regular_file(source, reason)) {
        throw InvalidValueError(QStringLiteral("无法读取WAV文件 %1: %2").arg(path, reason));
    }
    // libsndfile wants the structure zeroed before a file is opened for reading, the format field
    // above all.
    SF_INFO info{};
    // SF_FALSE leaves the descriptor with the QFile: sf_close does not close it, the QFile does
    // when it goes out of scope. Passing SF_TRUE would close it twice.
    SNDFILE* file = sf_open_fd(source.handle(), SFM_READ, &info, SF_FALSE);
    if (file == nullptr) {
        throw InvalidValueError(
            QStringLiteral("无法读取WAV文件 %1: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr))));
    }
    sf_close(file);
    return info.channels;
}

// Shared by both captures. Zero passes for both values; only negative ones are refused.
void check_capture_arguments(int sample_rate, std::int64_t duration_ms)
{
    if (sample_rate < 0) {
        throw InvalidArgumentError(QStringLiteral("采样率不能为负数: ") + py::str(sample_rate));
    }
    if (duration_ms < 0) {
        throw InvalidArgumentError(QStringLiteral("录音时长不能为负数: ") + py::str(duration_ms));
    }
}

const char* signal_name(EquipmentWavHandler::Signal signal)
{
    switch (signal) {
    case EquipmentWavHandler::Signal::Sine: return "正弦波";
    case EquipmentWavHandler::Signal::WhiteNoise: return "白噪声";
    case EquipmentWavHandler::Signal::PinkNoise: return "粉红噪声";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

}  // namespace

// Shared by a running operation and the handler's token list. Once listed, the flag only goes from
// false to true, so a stopped operation cannot be revived.
struct EquipmentWavHandler::StopToken {
    std::atomic<bool> stop{false};
};

// An output stream with the settings it was opened for. The cache and the playback writing to it
// share ownership, so the stream outlives its removal from the cache until the writer is done.
// `stale` is atomic because the writer reads it without the stream lock.
struct EquipmentWavHandler::OutputLease {
    std::unique_ptr<SoundStream> stream;
    int device_id = -1;
    int sample_rate = 0;
    int channels = 0;
    /// A playback writes to it (under the handler's stream lock).
    bool held = false;
    /// A setter closed the cache while a playback held the stream: that
    /// playback ends at its next block and closes it.
    std::atomic<bool> stale{false};
};

namespace {

/// Closes a stream that may still run; a failure is logged, not raised.
void close_stream(SoundStream& stream)
{
    if (stream.is_closed()) {
        return;
    }
    // Abort and close have a try block each, so that a failed abort still leads to the close. The
    // destructor and the setters also depend on these exceptions staying here.
    try {
        stream.abort();
    } catch (const std::exception&) {
        // An abort that fails changes nothing for the close.
    }
    try {
        stream.close();
    } catch (const std::exception& e) {
        TLOG_WARNING("关闭缓存的WDM输出流时异常: {}", e.what());
    }
}

}  // namespace

// ------------------------------------------------------------- life, settings

EquipmentWavHandler::EquipmentWavHandler(int device_id, int sample_rate)
    : device_id_(device_id), sample_rate_(sample_rate)
{}

// No operation may still be running at this point: it uses the handler's members, and its
// TokenScope calls back into the handler when it ends.
EquipmentWavHandler::~EquipmentWavHandler()
{
    std::lock_guard lock(stream_mutex_);
    if (cached_) {
        close_stream(*cached_->stream);
        cached_.reset();
    }
}

void EquipmentWavHandler::set_playing(bool flag)
{
    {
        // The flag and the tokens change under the lock that new_token_ takes. An operation
        // starting at the same moment is therefore either in the list and gets marked, or reads
        // the new flag. Setting true only affects operations started later.
        std::lock_guard lock(tokens_mutex_);
        playing_.store(flag);
        if (!flag) {
            for (const auto& token : tokens_) {
                token->stop.store(true);
            }
        }
    }
    TLOG_INFO("设置播放状态为: {}", flag ? "继续" : "停止");
}

void EquipmentWavHandler::set_device_id(int id)
{
    // Setting the same id again keeps the open stream. A new id closes it, or marks it stale while
    // a playback is writing to it.
    if (id != device_id_.load()) {
        close_cached_output_stream_();
    }
    device_id_.store(id);
    TLOG_INFO("设备ID已设置为: {}", py::str(id));
}

void EquipmentWavHandler::set_equip_read_sample_rate(int rate)
{
    // Despite the name of this setter, the rate is also the one the cached output stream is opened
    // with, so a change makes that stream useless.
    if (rate != sample_rate_.load()) {
        close_cached_output_stream_();
    }
    sample_rate_.store(rate);
    TLOG_INFO("设备读取采样率已设置为: {} Hz", py::str(rate));
}

void EquipmentWavHandler::set_wdm_output_channels(int count)
{
    if (count != output_channels_.load()) {
        close_cached_output_stream_();
    }
    output_channels_.store(count);
}

void EquipmentWavHandler::set_wdm_input_channels(int count)
{
    // Nothing to close here: the cache holds output streams only, and a running capture goes on
    // with the count it copied at its start.
    input_channels_.store(count);
}

// Opens the output stream ahead of time so that the next playback with the same device, rate and
// channel count finds it running. A WAV playback uses the smaller of the file's and the device's
// channel counts, so a mono file on a stereo device replaces the warmed stream. A failure is only
// logged and does not touch last_failure.
void EquipmentWavHandler::pre_warm_wdm_output_stream()
{
    const Setup s = setup_();
    if (s.device_id == -1 || s.output_channels <= 0) {
        return;
    }
    QElapsedTimer clock;
    clock.start();
    try {
        // hold is false: nobody writes yet, so the stream stays free for the first playback that
        // asks. The block is a tenth of a second, but at least one sample.
        output_stream_(s.device_id, s.sample_rate, s.output_channels, std::max(1, s.sample_rate / 10), false);
        TLOG_INFO("WDM 输出流预热完成，耗时 {}s", seconds(clock));
    } catch (const std::exception& e) {
        TLOG_WARNING("预热 WDM 输出流失败: {}", e.what());
    }
}

// Samples per channel for the given duration, capped at five seconds. At 48000 Hz, 2000 ms gives
// 96000 samples, while 10000 ms would give 480000 and is cut to 240000. The division drops a
// fraction of a sample.
std::int64_t EquipmentWavHandler::buffer_length(std::int64_t sample_rate, std::int64_t duration_ms)
{
    return std::min(sample_rate * duration_ms / 1000, sample_rate * 5);
}

// Must be called on the thread that ran the operation, since each thread has its own note. The
// text stays until the next operation there begins.
QString EquipmentWavHandler::last_failure()
{
    return t_failure;
}

// Applies the binding's error rule and keeps the resulting message as the thread's failure note.
// The block loops pass log_success as false, as they call this for each block.
bool EquipmentWavHandler::check_(int result, const QString& check_name, int id, bool log_success)
{
    QString line;
    if (calderix_.check_error(result, check_name, id, log_success, &line)) {
        return true;
    }
    note_failure(line);
    return false;
}

void EquipmentWavHandler::fail_(const QString& text, bool warning)
{
    if (warning) {
        TLOG_WARNING("{}", text);
    } else {
        TLOG_ERROR("{}", text);
    }
    note_failure(text);
}

// Operations take this copy once at their start, so a setter called meanwhile does not change the
// device, rate or channel counts they work with.
EquipmentWavHandler::Setup EquipmentWavHandler::setup_() const
{
    return {device_id_.load(), sample_rate_.load(), output_channels_.load(), input_channels_.load()};
}

std::shared_ptr<EquipmentWavHandler::StopToken> EquipmentWavHandler::new_token_()
{
    auto token = std::make_shared<StopToken>();
    std::lock_guard lock(tokens_mutex_);
    // An operation started while the flag is false begins already stopped, so set_playing(true)
    // has to come first.
    token->stop.store(!playing_.load());
    tokens_.push_back(token);
    return token;
}

// Tokens are compared by pointer, so only the ending operation's own entry goes and parallel
// operations stay stoppable.
void EquipmentWavHandler::drop_token_(const std::shared_ptr<StopToken>& token)
{
    std::lock_guard lock(tokens_mutex_);
    tokens_.erase(std::remove(tokens_.begin(), tokens_.end(), token), tokens_.end());
}

namespace {
/// An operation's stop token, live while the operation runs.
template <typename Handler, typename Token>
class TokenScope {
public:
    TokenScope(Handler& handler, Token token, void (Handler::*drop)(const Token&))
        : handler_(handler), token_(std::move(token)), drop_(drop)
    {}
    // Runs on each way out, exceptions included. Otherwise the list would grow with each operation
    // and set_playing would go on marking tokens of finished ones.
    ~TokenScope() { (handler_.*drop_)(token_); }
    // A copy would drop the token at its own end, while the operation still needs it to be found
    // by set_playing.
    TokenScope(const TokenScope&) = delete;
    TokenScope& operator=(const TokenScope&) = delete;
    bool stopped() const { return token_->stop.load(); }

private:
    Handler& handler_;
    Token token_;
    void (Handler::*drop_)(const Token&);
};
}  // namespace

// Playbacks send true when they write and false at the end; captures send only false. Early
// failures send false too, so a listener is not left waiting for an end.
void EquipmentWavHandler::announce_(bool playing)
{
    emit AudioSignalBus::instance().audio_playing(playing);
}

void EquipmentWavHandler::set_before_publication(std::function<void()> hook)
{
    std::lock_guard lock(publication_mutex_);
    before_publication_ = std::move(hook);
}

// The hook runs under the mutex, so set_before_publication returns only when a running hook has
// finished; the hook must not call that setter itself. The snapshot is taken after the hook.
void EquipmentWavHandler::publish_snapshot_(RollingBuffer& buffer)
{
    {
        std::lock_guard lock(publication_mutex_);
        if (before_publication_) {
            before_publication_();
        }
    }
    publish_(buffer.snapshot());
}

void EquipmentWavHandler::publish_(const SampleMatrix& buffer)
{
    emit AudioSignalBus::instance().audio_received_signal(buffer);
}

// `first` is the frequency of a sine and the amplitude of a noise; `second` is the peak and is
// read for a sine only, so the noise callers may pass null.
std::unique_ptr<BlockSequence> EquipmentWavHandler::make_signal_(Signal signal, int rate, const NumberArg* first,
                                                                 const NumberArg* second, int channels, int block)
{
    switch (signal) {
    case Signal::Sine:
        return std::make_unique<SineWaveBlocks>(generator_.generate_sine_wave(*first, rate, *second, channels, block));
    case Signal::WhiteNoise:
        return std::make_unique<WhiteNoiseBlocks>(generator_.generate_white_noise(rate, *first, channels, block));
    case Signal::PinkNoise:
        return std::make_unique<PinkNoiseBlocks>(generator_.generate_pink_noise(rate, *first, channels, block));
    }
    return nullptr;
}

// ------------------------------------------------------------ Pellion unit

int EquipmentWavHandler::create_channels_(bool output, int id)
{
    // Creates the channels of one direction and gives their count. On failure it has already
    // undone its work and announced the end, so callers simply return false on -1.
    auto stop = [&] { output ? calderix_.StopAO(id) : calderix_.StopAI(id); };
    const int created = output ? calderix_.Create_AO_Channel(id) : calderix_.Create_AI_Channel(id);
    if (!check_(created, QStringLiteral("CreateChannel"), id)) {
        if (created == (output ? kAoTaskInUse : kAiTaskInUse)) {
            stop();  // clears the refusal's mark only
        }
        announce_(false);
        return -1;
    }
    const int channels = output ? calderix_.AO_Channels(id) : calderix_.AI_Channels(id);
    // A negative count is a return code: it goes through check_ for its message, and the channels
    // created just above are stopped again.
    if (channels < 0) {
        check_(channels, output ? QStringLiteral("AO_Channels") : QStringLiteral("AI_Channels"), id);
        stop();
        announce_(false);
        return -1;
    }
    return channels;
}

bool EquipmentWavHandler::send_wav_to_equipment_by_pellion(const QString& path)
{
    // With a path given, the signal kind is not used to make the blocks; Sine merely fills the
    // parameter.
    return interface_playback_(Signal::Sine, &path, 0, nullptr, nullptr);
}

bool EquipmentWavHandler::send_sine_wave_to_equipment(int sample_rate, NumberArg frequency, NumberArg peak)
{
    return interface_playback_(Signal::Sine, nullptr, sample_rate, &frequency, &peak);
}

bool EquipmentWavHandler::send_white_noise_to_equipment(int sample_rate, NumberArg amplitude)
{
    return interface_playback_(Signal::WhiteNoise, nullptr, sample_rate, &amplitude, nullptr);
}

bool EquipmentWavHandler::send_pink_noise_to_equipment(int sample_rate, NumberArg amplitude)
{
    return interface_playback_(Signal::PinkNoise, nullptr, sample_rate, &amplitude, nullptr);
}

// The one route for playing to a unit: create, set the timing, start, write blocks, drain, stop. A
// non-null path selects the WAV file and the configured rate; otherwise `signal` and
// `rate_argument` count. Failed library calls give false, while a missing device and errors from
// the block source are thrown, the latter only after the output has stopped.
bool EquipmentWavHandler::interface_playback_(Signal signal, const QString* path, int rate_argument,
                                              const NumberArg* first, const NumberArg* second)
{
    const Setup s = setup_();
    begin_operation();
    const int id = s.device_id;
    if (id == -1) {
        announce_(false);
        throw InvalidArgumentError(QStringLiteral("没有设置Pellion设备,请先设置设备."));
    }
    const bool wav = path != nullptr;
    // Registered before the channels are created, so that a stop during the set-up is seen at the
    // first turn of the loop.
    TokenScope token(*this, new_token_(), &EquipmentWavHandler::drop_token_);
    QElapsedTimer clock;
    clock.start();
    const int rate = wav ? s.sample_rate : rate_argument;

    const int channels = create_channels_(true, id);
    if (channels < 0) {
        return false;
    }
    // From here a failed set-up stops the output it created.
    auto set_up_failed = [&] {
        calderix_.StopAO(id);
        announce_(false);
        return false;
    };
    // These start as the requested values and DAQ_Timing may replace them. From here on the actual
    // ones count, for the size of each written block as well as for the playing time.
    double actual_rate = rate;
    int actual_block = rate / 10;
    if (!check_(calderix_.DAQ_Timing(id, 1, rate, rate / 10, &actual_rate, &actual_block), QStringLiteral("DAQ_Timing"),
                id)) {
        return set_up_failed();
    }
    if (actual_block <= 0) {
        // Blocks without samples carry nothing; the library refuses them.
        fail_(QStringLiteral("DAQ_Timing 给出的每块采样点数为 %1: 采样率 %2Hz 下无法播放")
                  .arg(py::str(actual_block), py::str(rate)));
        return set_up_failed();
    }
    if (wav) {
        calderix_.StopAO(id);  // ends an output still running on the unit
    }
    if (!wav && signal == Signal::Sine) {
        TLOG_INFO("开始发送正弦波信号 - 频率: {}Hz, 峰值: {}V, 请求采样率: {}Hz, 实际采样率: {}Hz", first->text(),
                  second->text(), py::str(rate), py::str(actual_rate));
    } else if (!wav) {
        TLOG_INFO("开始发送{}信号 - 幅度: {}, 请求采样率: {}Hz, 实际采样率: {}Hz", signal_name(signal), first->text(),
                  py::str(rate), py::str(actual_rate));
    }
    if (!check_(calderix_.StartAO(id), QStringLiteral("StartAO"), id)) {
        return set_up_failed();
    }

    int count = 0;
    bool failed = false;
    bool file_ended = false;
    QElapsedTimer since_first_write;
    std::exception_ptr error;
    try {
        // Samples are made for the rate the unit really runs at. A 1000 Hz tone made for 48000 Hz
        // but played at 50000 Hz would come out near 1042 Hz. The cast cuts a fraction, so 44099.9
        // becomes 44099.
        const int generator_rate = static_cast<int>(actual_rate);
        std::unique_ptr<BlockSequence> blocks =
            wav ? std::make_unique<WavFileBlocks>(
                      generator_.generate_from_wav_file(*path, channels, actual_block, generator_rate))
                : make_signal_(signal, generator_rate, first, second, channels, actual_block);
        for (;;) {
            std::optional<SampleMatrix> block = blocks->next();
            if (!block) {
                file_ended = wav;
                break;
            }
            // Leaves file_ended false, so there is no drain: StopAO below ends the output at once,
            // and the operation still counts as successful.
            if (token.stopped()) {
                break;
            }
            if (wav && block->empty()) {
                file_ended = true;
                break;
            }
            announce_(true);
            // The library only reads the rows: they point into the block itself.
            std::vector<const double*> rows = std::as_const(*block).row_pointers();
            if (!since_first_write.isValid()) {
                since_first_write.start();
            }
            const int written = calderix_.WriteDoubleData(id, 0, const_cast<double**>(rows.data()), channels,
                                                          actual_block, kBlockTimeout);
            ++count;
            // check_ has already noted its message as the first failure, so the text given to
            // fail_ only adds a log line.
            if (!check_(written, QStringLiteral("WriteDoubleData"), id, false)) {
                fail_(QStringLiteral("WriteDoubleData failed with return code: ") + py::str(written));
                failed = true;
                break;
            }
        }
        // The count guards a file without any block: the clock was never started then, and nothing
        // is queued.
        if (file_ended && count > 0) {
            // What is written is the test signal: all of it reaches the unit.
            // The output runs at its rate from the first block on, so at most
            // what was written beyond the time since then is still queued.
            const double written_seconds = static_cast<double>(count) * actual_block / actual_rate;
            const double played_seconds = static_cast<double>(since_first_write.nsecsElapsed()) / 1e9;
            // 20 blocks of 4800 samples at 48000 Hz are 2.0 s written; if 1.5 s have passed since
            // the first write, at most 0.5 s is still queued.
            failed = !drain_output_(id, written_seconds - played_seconds, [&token] { return token.stopped(); });
        }
    } catch (...) {
        // Held back so that StopAO and the closing announcement run first; rethrown after them.
        error = std::current_exception();
    }
    TLOG_INFO("{}发送完成,总共耗时 {} 秒,发送了 {} 次数据.", wav ? "" : signal_name(signal), seconds(clock),
              py::str(count));
    calderix_.StopAO(id);
    announce_(false);
    if (error) {
        std::rethrow_exception(error);
    }
    return !failed;
}

// Waits until the unit has played what is queued. Gives true when the output is done, when a stop
// comes, or when the library has no WaitAODone; false on an error or when the limit runs out.
bool EquipmentWavHandler::drain_output_(int id, double queued_seconds, const std::function<bool()>& stopped)
{
    if (calderix_.WaitAODone == nullptr) {
        TLOG_WARNING("库中没有 WaitAODone: 不等输出播完即停止");
        return true;
    }
    // A negative estimate, which arises when more time has passed than was written, counts as 0
    // and leaves just the margin.
    const double limit = std::max(0.0, queued_seconds) + DRAIN_MARGIN_SECONDS;
    TLOG_DEBUG("等待输出播完, 最多 {} 秒", QString::number(limit, 'f', 2));
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (stopped()) {
            return true;  // a stop drops what is queued, as at any other time
        }
        const double left = limit - static_cast<double>(clock.nsecsElapsed()) / 1e9;
        // With 0.35 s left it waits 0.1 s, with 0.04 s left it waits 0.04 s, and past the limit
        // still 0.01 s, so the library is asked one last time.
        const int done = calderix_.WaitAODone(id, std::clamp(left, 0.01, kDrainSliceSeconds));
        if (done == 0) {
            return true;
        }
        // A timeout of a single slice is normal and leads to the next turn. Any other code ends
        // the wait at once, as does a timeout once the whole limit is used up.
        if (done != kWaitWriteDoneTimeout || static_cast<double>(clock.nsecsElapsed()) / 1e9 >= limit) {
            check_(done, QStringLiteral("WaitAODone"), id);
            return false;
        }
    }
}

// Records until a stop or a failed read. The duration does not end the recording; it only sets how
// much of the latest input the buffer keeps, by way of buffer_length.
bool EquipmentWavHandler::receive_from_equipment(int sample_rate, std::int64_t duration_ms)
{
    const Setup s = setup_();
    const int id = s.device_id;
    begin_operation();
    if (id == -1) {
        announce_(false);
        throw InvalidArgumentError(QStringLiteral("没有设置Pellion设备,请先设置设备."));
    }
    try {
        check_capture_arguments(sample_rate, duration_ms);
    } catch (...) {
        announce_(false);
        throw;
    }
    TokenScope token(*this, new_token_(), &EquipmentWavHandler::drop_token_);
    QElapsedTimer clock;
    clock.start();
    const std::int64_t length = buffer_length(sample_rate, duration_ms);
    TLOG_INFO("设置音频接收参数: 采样率={}Hz, 持续时间={}ms, 缓冲区大小={}个采样点", py::str(sample_rate),
              py::str(duration_ms), py::str(length));
    const int requested_block = sample_rate / 10;

    const int channels = create_channels_(false, id);
    if (channels < 0) {
        return false;
    }
    auto set_up_failed = [&] {
        calderix_.StopAI(id);
        announce_(false);
        return false;
    };
    RollingBuffer buffer(static_cast<std::size_t>(channels), static_cast<std::size_t>(length));
    double actual_rate = sample_rate;
    int actual_block = requested_block;
    // The direction argument is 0 here and 1 in the playback. As there, the actual block size
    // returned is the one used for each read.
    const int timed = calderix_.DAQ_Timing(id, 0, sample_rate, requested_block, &actual_rate, &actual_block);
    TLOG_DEBUG("实际采样点数: {}, 实际采样率: {}", py::str(actual_block), py::str(actual_rate));
    if (!check_(timed, QStringLiteral("DAQ_Timing"), id)) {
        return set_up_failed();
    }
    if (actual_block <= 0) {
        fail_(QStringLiteral("DAQ_Timing 给出的每块采样点数为 %1: 采样率 %2Hz 下无法录音")
                  .arg(py::str(actual_block), py::str(sample_rate)));
        return set_up_failed();
    }
    if (!check_(calderix_.StartAI(id), QStringLiteral("StartAI"), id)) {
        return set_up_failed();
    }

    int count = 0;
    bool failed = false;
    // Checked between reads only, so a stop takes effect after the current block and the pause. A
    // recording ended this way returns true.
    while (!token.stopped()) {
        SampleMatrix block(static_cast<std::size_t>(channels), static_cast<std::size_t>(std::max(actual_block, 0)));
        std::vector<double*> rows = block.row_pointers();
        const int read = calderix_.ReadDoubleData(id, actual_block, 0, rows.data(), kBlockTimeout);
        if (!check_(read, QStringLiteral("ReadDoubleData"), id, false)) {
            fail_(QStringLiteral("ReadDoubleData failed with return code: ") + py::str(read));
            failed = true;
            break;
        }
        buffer.push(block);
        // The first block is published at once and then each fifth one, which with blocks of a
        // tenth of a second means about two snapshots a second.
        if (count % 5 == 0) {
            publish_snapshot_(buffer);
        }
        ++count;
        std::this_thread::sleep_for(kCapturePause);
    }
    TLOG_INFO("接收信号完成,总共耗时 {} 秒,接受了 {} 次数据.", seconds(clock), py::str(count));
    calderix_.StopAI(id);
    announce_(false);
    return !failed;
}

// ------------------------------------------------------------ sound device

bool EquipmentWavHandler::send_sine_wave_by_wdm(int sample_rate, NumberArg frequency, NumberArg peak)
{
    return wdm_signal_playback_(Signal::Sine, sample_rate, &frequency, &peak);
}

bool EquipmentWavHandler::send_white_noise_by_wdm(int sample_rate, NumberArg amplitude)
{
    return wdm_signal_playback_(Signal::WhiteNoise, sample_rate, &amplitude, nullptr);
}

bool EquipmentWavHandler::send_pink_noise_by_wdm(int sample_rate, NumberArg amplitude)
{
    return wdm_signal_playback_(Signal::PinkNoise, sample_rate, &amplitude, nullptr);
}

namespace {
SoundDeviceError stale_stream_error()
{
    return SoundDeviceError(QStringLiteral("输出流已关闭: 设备、采样率或通道数已更改"));
}
}  // namespace

// Plays a generated signal on the sound device. Missing settings and a failure to open the stream
// are thrown, but a stream in use by another playback, or an error once the writing has begun,
// gives false with a failure note.
bool EquipmentWavHandler::wdm_signal_playback_(Signal signal, int rate, const NumberArg* first, const NumberArg* second)
{
    const Setup s = setup_();
    begin_operation();
    if (s.device_id == -1) {
        announce_(false);
        throw InvalidArgumentError(QStringLiteral("没有设置WDM播放设备,请先设置设备."));
    }
    if (s.output_channels <= 0) {
        announce_(false);
        throw InvalidArgumentError(QStringLiteral("所选WDM设备不支持音频输出."));
    }
    const QString name = QString::fromUtf8(signal_name(signal));
    TokenScope token(*this, new_token_(), &EquipmentWavHandler::drop_token_);
    const int block_size = std::max(1, rate / 10);
    QElapsedTimer clock;
    clock.start();
    std::shared_ptr<OutputLease> lease;
    // Only the refusal of a busy stream is turned into false here. In both branches no lease was
    // obtained, so there is nothing to release.
    try {
        lease = output_stream_(s.device_id, s.sample_rate, s.output_channels, block_size, true);
    } catch (const StateError& e) {
        fail_(QStringLiteral("WDM播放%1失败: %2").arg(name, QString::fromUtf8(e.what())));
        announce_(false);
        return false;
    } catch (...) {
        announce_(false);
        throw;
    }
    const QString set_up = seconds(clock, 3);

    bool ok = true;
    int count = 0;
    try {
        if (signal == Signal::Sine) {
            TLOG_INFO("开始通过WDM播放正弦波 - 频率: {}Hz, 峰值: {}V, 采样率: {}Hz, 通道数: {}, 初始化耗时: {}s",
                      first->text(), second->text(), py::str(rate), py::str(s.output_channels), set_up);
        } else {
            TLOG_INFO("开始通过WDM播放{} - 幅度: {}, 采样率: {}Hz, 通道数: {}, 初始化耗时: {}s", name, first->text(),
                      py::str(rate), py::str(s.output_channels), set_up);
        }
        announce_(true);
        std::unique_ptr<BlockSequence> blocks =
            make_signal_(signal, rate, first, second, s.output_channels, block_size);
        std::vector<float> frames;
        while (std::optional<SampleMatrix> block = blocks->next()) {
            if (token.stopped()) {
                break;
            }
            // A changed device, rate or channel count ends the playback as an error with its
            // reason, unlike a stop, which leaves `ok` true.
            if (lease->stale.load()) {
                throw stale_stream_error();
            }
            interleave(*block, frames);
            lease->stream->write(frames.data(), block->samples());
            ++count;
        }
    } catch (const std::exception& e) {
        fail_(QStringLiteral("WDM播放%1失败: %2").arg(name, QString::fromUtf8(e.what())));
        ok = false;
    }
    // Reached after a success, a stop and a caught exception alike. Without it the stream would
    // stay held and later playbacks would be refused.
    release_output_stream_(lease);
    announce_(false);
    TLOG_INFO("WDM{}播放完成,总共耗时 {} 秒,发送了 {} 次数据.", name, seconds(clock), py::str(count));
    return ok;
}

bool EquipmentWavHandler::send_wav_to_equipment_by_wdm(const QString& path)
{
    const Setup s = setup_();
    begin_operation();
    int channels = 0;
    // The checks share one try, so that each refusal announces the end before it reaches the
    // caller.
    try {
        if (s.device_id == -1) {
            throw InvalidArgumentError(QStringLiteral("没有设置WDM播放设备,请先设置设备."));
        }
        if (s.sample_rate <= 0) {
            throw InvalidArgumentError(QStringLiteral("WDM播放采样率必须大于0."));
        }
        // A 6-channel file on a 2-channel device plays 2 channels, and a stereo file on an
        // 8-channel device opens just 2. A device without outputs gives 0 and is refused below.
        channels = std::min(file_channels(path), s.output_channels);
        if (channels <= 0) {
            throw InvalidArgumentError(QStringLiteral("所选WDM设备不支持音频输出."));
        }
    } catch (...) {
        announce_(false);
        throw;
    }
    const int block_size = std::max(1, s.sample_rate / 10);
    TLOG_INFO("开始通过WDM播放WAV文件 - 文件={}, 设备ID={}, 请求采样率={}Hz, 输出通道数={}", path, py::str(s.device_id),
              py::str(s.sample_rate), py::str(channels));
    TokenScope token(*this, new_token_(), &EquipmentWavHandler::drop_token_);
    QElapsedTimer clock;
    clock.start();

    bool ok = false;
    int count = 0;
    std::shared_ptr<OutputLease> lease;
    try {
        WavFileBlocks blocks = generator_.generate_from_wav_file(path, channels, block_size, s.sample_rate);
        // Read before the stream is asked for: a file without audio then leaves the cached stream
        // alone, and `lease` stays null, which is why the release below is conditional.
        std::optional<SampleMatrix> block = blocks.next();
        if (!block || block->empty()) {
            fail_(QStringLiteral("WAV文件无有效音频数据"), true);
        } else {
            lease = output_stream_(s.device_id, s.sample_rate, channels, block_size, true);
            announce_(true);
            std::vector<float> frames;
            do {
                if (lease->stale.load()) {
                    throw stale_stream_error();
                }
                interleave(*block, frames);
                lease->stream->write(frames.data(), block->samples());
                ++count;
                // The next block is fetched before the condition is tested, so the end of the
                // file, an empty block and a stop all end the loop at the same place, with `ok`
                // set to true.
                block = blocks.next();
            } while (block && !block->empty() && !token.stopped());
            ok = true;
        }
    } catch (const std::exception& e) {
        fail_(QStringLiteral("WDM播放WAV失败: ") + QString::fromUtf8(e.what()));
        ok = false;
    }
    if (lease) {
        release_output_stream_(lease);
    }
    announce_(false);
    TLOG_INFO("WDM播放完成,总共耗时 {} 秒,发送了 {} 次数据.", seconds(clock), py::str(count));
    return ok;
}

// The sound-device counterpart of receive_from_equipment: the duration again only sizes the
// buffer, and a stop ends the recording. Wrong arguments are thrown, while stream errors give
// false and a failure note.
bool EquipmentWavHandler::receive_from_equipment_by_wdm(int sample_rate, std::int64_t duration_ms)
{
    const Setup s = setup_();
    begin_operation();
    try {
        if (s.device_id == -1) {
            throw InvalidArgumentError(QStringLiteral("没有设置WDM录音设备,请先设置设备."));
        }
        if (s.input_channels <= 0) {
            throw InvalidArgumentError(QStringLiteral("所选WDM设备不支持音频输入."));
        }
        check_capture_arguments(sample_rate, duration_ms);
    } catch (...) {
        announce_(false);
        throw;
    }
    const std::int64_t length = buffer_length(sample_rate, duration_ms);
    // Rates below 10 Hz would give a block of 0 samples, hence the lower bound of 1.
    const int block_size = std::max(1, sample_rate / 10);
    const auto channels = static_cast<std::size_t>(s.input_channels);
    RollingBuffer buffer(channels, static_cast<std::size_t>(length));
    TLOG_INFO("开始通过WDM录音 - 设备ID={}, 采样率={}Hz, 通道数={}, 缓冲区={}个采样点", py::str(s.device_id),
              py::str(sample_rate), py::str(s.input_channels), py::str(length));
    TokenScope token(*this, new_token_(), &EquipmentWavHandler::drop_token_);
    QElapsedTimer clock;
    clock.start();

    bool ok = true;
    int count = 0;
    try {
        // Never cached: each capture has a stream of its own.
        std::unique_ptr<SoundStream> stream = sound_devices()->open_input(
            {s.device_id, s.input_channels, static_cast<double>(sample_rate), static_cast<unsigned long>(block_size)});
        stream->start();
        std::vector<float> frames(channels * static_cast<std::size_t>(block_size));
        while (!token.stopped()) {
            // A true result reports an overflow. It is logged and the block is kept, so the
            // recording goes on with a possible gap.
            if (stream->read(frames.data(), static_cast<std::size_t>(block_size))) {
                TLOG_WARNING("WDM录音缓冲区溢出");
            }
            buffer.push(deinterleave(frames, channels, static_cast<std::size_t>(block_size)));
            if (count % 5 == 0) {
                publish_snapshot_(buffer);
            }
            ++count;
            std::this_thread::sleep_for(kCapturePause);
        }
        stream->abort();
        stream->close();
    } catch (const std::exception& e) {
        fail_(QStringLiteral("WDM录音失败: ") + QString::fromUtf8(e.what()));
        ok = false;
    }
    announce_(false);
    TLOG_INFO("WDM录音完成,总共耗时 {} 秒,接收了 {} 次数据.", seconds(clock), py::str(count));
    return ok;
}

// ------------------------------------------------------ cached output stream

std::shared_ptr<EquipmentWavHandler::OutputLease>
EquipmentWavHandler::output_stream_(int device_id, int rate, int channels, int block, bool hold)
{
    // Held through the opening and start of a stream, so a setter that wants to close the cache
    // waits until the new stream is in place.
    std::lock_guard lock(stream_mutex_);
    // A stream closed by now cannot be restarted, so it is dropped and the code below opens a
    // fresh one.
    if (cached_ && !cached_->held && cached_->stream->is_closed()) {
        cached_.reset();
    }
    if (cached_ && cached_->held) {
        // Two playbacks never write to one stream, and a held stream is never
        // closed under its writer.
        throw StateError(QStringLiteral("WDM输出流正被另一个播放使用"));
    }
    // The block size is not compared: a reused stream keeps the one it was opened with, while
    // writes pass their own sample count. A stream that has gone inactive is started again.
    if (cached_ && cached_->device_id == device_id && cached_->sample_rate == rate && cached_->channels == channels) {
        if (!cached_->stream->is_active()) {
            cached_->stream->start();
        }
        cached_->held = hold;
        return cached_;
    }
    // Other settings are wanted: the old stream is closed before the new one is opened, so the two
    // never have the device at the same time.
    if (cached_) {
        close_stream(*cached_->stream);
        cached_.reset();
    }
    QElapsedTimer clock;
    clock.start();
    auto lease = std::make_shared<OutputLease>();
    lease->stream = sound_devices()->open_output(
        {device_id, channels, static_cast<double>(rate), static_cast<unsigned long>(block)});
    lease->stream->start();
    lease->device_id = device_id;
    lease->sample_rate = rate;
    lease->channels = channels;
    lease->held = hold;
    TLOG_INFO("创建新的 WDM 输出流 - 设备={}, 采样率={}, 通道={}, 耗时={}s", py::str(device_id), py::str(rate),
              py::str(channels), seconds(clock));
    // Stored only after the opening and the start have succeeded. If either throws, the cache
    // stays empty and the next call tries anew.
    cached_ = lease;
    return lease;
}

void EquipmentWavHandler::release_output_stream_(const std::shared_ptr<OutputLease>& lease)
{
    {
        std::lock_guard lock(stream_mutex_);
        // Still cached means still usable: the stream is kept open for the next playback and only
        // marked free.
        if (cached_ == lease) {
            lease->held = false;
            return;
        }
    }
    // A setter let go of this stream while it was written: its writer closes it.
    close_stream(*lease->stream);
}

// A stream that is being written is not closed here but marked stale; its writer sees the flag
// before its next block and closes the stream in release_output_stream_.
void EquipmentWavHandler::close_cached_output_stream_()
{
    std::lock_guard lock(stream_mutex_);
    if (!cached_) {
        return;
    }
    if (cached_->held) {
        cached_->stale.store(true);
    } else {
        close_stream(*cached_->stream);
    }
    // Emptied in both cases, so a new playback can open its own stream at once, even while the old
    // writer is still finishing with its lease.
    cached_.reset();
}

}  // namespace tessara
