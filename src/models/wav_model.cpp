/*
 * Runs playback and recording on background threads, with one Run and one handler for each
 * direction, and forwards unit conversion and device queries to helper objects. A start call first
 * ends the previous run of its direction through end_run_, then sets up the handler and gives
 * launch_ a routine for the new thread. The handler's playing flag is how a run is asked to stop.
 * A failed run or a refused start is reported through run_failed.
 */
#include "models/wav_model.h"

#include "apis/zolten_api.h"
#include "signal_bus/audio_signal_bus.h"
#include "utils/logger.h"

#include <QDeadlineTimer>
#include <QThread>

namespace tessara {

WavModel::WavModel(std::shared_ptr<ZoltenQAPI> api) : api_(std::move(api)), converter_(1.0) {}

WavModel::~WavModel()
{
    // Both directions are told to stop before either is waited for, so they can wind down at the
    // same time.
    player_.set_playing(false);
    recorder_.set_playing(false);
    for (Run* run : {&play_, &capture_}) {
        if (!run->thread.joinable()) {
            continue;
        }
        QDeadlineTimer deadline(SHUTDOWN_WAIT_MSEC);
        while (run->live() && !deadline.hasExpired()) {
            QThread::msleep(2);
        }
        if (run->live()) {
            // The deadline only decides when to log. The join below still waits without limit,
            // because the threads use this object and destroying a joinable std::thread terminates
            // the program.
            TLOG_WARNING("WAV测试的播放/录音线程未在 {} ms 内结束, 继续等待", SHUTDOWN_WAIT_MSEC);
        }
        run->thread.join();
    }
}

double WavModel::convert_single_value(double value, const QString& from_unit, const QString& to_unit) const
{
    return converter_.convert_single_value(value, from_unit, to_unit);
}

const std::vector<EquipmentEntry>& WavModel::get_equipment_device()
{
    return lister_.available_equipment();
}

std::vector<SoundDeviceEntry> WavModel::get_wdm_output_devices()
{
    return lister_.get_wdm_output_devices();
}

std::vector<SoundDeviceEntry> WavModel::get_wdm_input_devices()
{
    return lister_.get_wdm_input_devices();
}

int WavModel::get_equipment_ai_channel_num(int device_id)
{
    return lister_.get_ai_channel_num(device_id);
}

int WavModel::get_wdm_device_channel_num(int device_id, const QString& kind)
{
    return EquipmentHandler::get_wdm_device_channel_num(device_id, kind);
}

// Maps the dongle's answer to a mode name by the first match, in the order usb, i2s, analog. A
// missing API, a failed read, an empty answer and an unknown one all give an empty text.
QString WavModel::get_output_mode()
{
    if (!api_) {
        return {};
    }
    QString answer;
    try {
        answer = api_->get_mode();
    } catch (const std::exception& e) {
        TLOG_WARNING("读取输出模式失败: {}", e.what());
        return {};
    }
    if (answer.isEmpty()) {
        return {};
    }
    const QString mode = answer.toLower();
    TLOG_DEBUG("输出模式: {}", mode);
    if (mode.contains(QLatin1String("usb"))) {
        return QStringLiteral("wdm");
    }
    if (mode.contains(QLatin1String("i2s"))) {
        return QStringLiteral("pellion");
    }
    if (mode.contains(QLatin1String("analog"))) {
        return QStringLiteral("analog");
    }
    return {};
}

void WavModel::set_wdm_output_channels(int count)
{
    player_.set_wdm_output_channels(count);
}

void WavModel::set_wdm_input_channels(int count)
{
    recorder_.set_wdm_input_channels(count);
}

// Returns true once the run's slot is free, also when it was never used. On false the old thread
// has been asked to stop but still owns the slot, so the caller must not launch.
bool WavModel::end_run_(Run& run, EquipmentWavHandler& handler, int wait_ms)
{
    if (!run.thread.joinable()) {
        return true;
    }
    if (run.live()) {
        handler.set_playing(false);
        QDeadlineTimer deadline(wait_ms);
        while (run.live()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(2);
        }
    }
    // A thread that has finished by itself is still joinable and is collected here as well.
    run.thread.join();
    run.ended.reset();
    return true;
}

// Needs a slot freed by end_run_: assigning to a std::thread that is still joinable terminates the
// program.
void WavModel::launch_(Run& run, EquipmentWavHandler& handler, const QString& what, Routine routine)
{
    // Each run gets its own flag, shared with its thread, so the flag stays valid after end_run_
    // resets the slot's pointer.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    run.ended = ended;
    run.thread = std::thread([this, &handler, what, routine = std::move(routine), ended] {
        QString failure;
        try {
            if (!routine(handler)) {
                // A routine that returns false without leaving a reason gets a general text, so
                // that its failure is still reported.
                failure = EquipmentWavHandler::last_failure();
                if (failure.isEmpty()) {
                    failure = what + QStringLiteral("失败");
                }
            }
        } catch (const std::exception& e) {
            failure = what + QStringLiteral("失败: ") + QString::fromUtf8(e.what());
            TLOG_ERROR("{}", failure);
        } catch (...) {
            failure = what + QStringLiteral("失败");
            TLOG_ERROR("{}", failure);
        }
        if (!failure.isEmpty()) {
            emit run_failed(failure);
        }
        // Set last, so a set flag means that the routine and its failure signal are done.
        ended->store(true);
    });
}

void WavModel::start_play_(int device_id, int sample_rate, const QString& what, Routine routine)
{
    if (!end_run_(play_, player_, REPLACE_WAIT_MSEC)) {
        const QString text = QStringLiteral("上一次播放仍未结束, 本次%1取消").arg(what);
        TLOG_ERROR("{}", text);
        emit AudioSignalBus::instance().audio_playing(false);
        emit run_failed(text);
        return;
    }
    // Must follow end_run_: raised earlier, the flag would cancel the stop request to the old
    // routine. The rate and device are set before the launch, so the new thread starts with them.
    player_.set_playing(true);
    player_.set_equip_read_sample_rate(sample_rate);
    player_.set_device_id(device_id);
    launch_(play_, player_, what, std::move(routine));
}

void WavModel::play_sine_wave(int device_id, int sample_rate, int frequency, double peak, const QString& mode)
{
    // Only the exact text "wdm" selects the WDM path; any other mode, an empty one included, goes
    // to the equipment. The lambda copies its values because it runs after this call has returned.
    const bool wdm = mode == QLatin1String("wdm");
    start_play_(device_id, sample_rate, QStringLiteral("播放正弦波"), [=](EquipmentWavHandler& h) {
        return wdm ? h.send_sine_wave_by_wdm(sample_rate, frequency, peak)
                   : h.send_sine_wave_to_equipment(sample_rate, frequency, peak);
    });
}

void WavModel::play_white_noise(int device_id, int sample_rate, const QString& mode)
{
    const bool wdm = mode == QLatin1String("wdm");
    start_play_(device_id, sample_rate, QStringLiteral("播放白噪声"), [=](EquipmentWavHandler& h) {
        return wdm ? h.send_white_noise_by_wdm(sample_rate) : h.send_white_noise_to_equipment(sample_rate);
    });
}

void WavModel::play_pink_noise(int device_id, int sample_rate, const QString& mode)
{
    const bool wdm = mode == QLatin1String("wdm");
    start_play_(device_id, sample_rate, QStringLiteral("播放粉红噪声"), [=](EquipmentWavHandler& h) {
        return wdm ? h.send_pink_noise_by_wdm(sample_rate) : h.send_pink_noise_to_equipment(sample_rate);
    });
}

void WavModel::play_wav_file(int device_id, int sample_rate, const QString& path, const QString& mode)
{
    const bool wdm = mode == QLatin1String("wdm");
    start_play_(device_id, sample_rate, QStringLiteral("播放WAV文件"), [=](EquipmentWavHandler& h) {
        // The routine gets only the path; the sample rate reaches the player through start_play_.
        return wdm ? h.send_wav_to_equipment_by_wdm(path) : h.send_wav_to_equipment_by_pellion(path);
    });
}

// Asks both directions to stop and returns without waiting. The threads are joined by the next
// start of their direction or by the destructor.
void WavModel::stop_play()
{
    player_.set_playing(false);
    recorder_.set_playing(false);
}

void WavModel::set_before_publication(std::function<void()> hook)
{
    recorder_.set_before_publication(std::move(hook));
}

void WavModel::start_receive_audio(int device_id, int sample_rate, int duration_ms, const QString& mode)
{
    // Only an earlier recording is ended here; playback has its own slot and may go on during the
    // capture.
    if (!end_run_(capture_, recorder_, REPLACE_WAIT_MSEC)) {
        const QString text = QStringLiteral("上一次录音仍未结束, 本次录音取消");
        TLOG_ERROR("{}", text);
        emit AudioSignalBus::instance().audio_playing(false);
        emit run_failed(text);
        return;
    }
    const bool wdm = mode == QLatin1String("wdm");
    recorder_.set_playing(true);
    recorder_.set_device_id(device_id);
    launch_(capture_, recorder_, QStringLiteral("录音"), [=](EquipmentWavHandler& h) {
        return wdm ? h.receive_from_equipment_by_wdm(sample_rate, duration_ms)
                   : h.receive_from_equipment(sample_rate, duration_ms);
    });
}

}  // namespace tessara
