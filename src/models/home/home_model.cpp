/*
 * Backs the main window: finds dongles on the serial ports, opens a chosen one, forwards
 * operations to it, plays WAV files and runs search and console workers. connect_equipment stores
 * a shared interface; later calls work on copies of it, so a call in progress keeps its own while
 * another dongle is chosen. get_all_sn skips ports already open here and remembers findings by
 * resolved device. Playback uses a single thread, controlled by the handler's playing flag and a
 * separate ended flag for each run. Each search or console command gets its own worker, kept in a
 * list until it is pruned.
 */
#include "models/home/home_model.h"

#include "common/console/message_converter.h"
#include "common/serial/serial_manager.h"
#include "cores/constants.h"
#include "cores/errors.h"
#include "models/home/port_probe.h"
#include "models/home/search_classic_blue_thread.h"
#include "models/home/search_le_blue_thread.h"
#include "models/home/send_command_thread.h"
#include "signal_bus/audio_signal_bus.h"
#include "signal_bus/message_widget_signal_bus.h"
#include "signal_bus/normal_widget_signal_bus.h"
#include "utils/equipment_utils.h"
#include "utils/hex2text_utils.h"
#include "utils/logger.h"
#include "utils/py_format.h"
#include "utils/text_utils.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <cmath>

namespace tessara {
namespace {

// Ends one reply while probing: reading stops here or at the probe's read time-out.
const QByteArray kLineEnd("\r\n");

/// The device file a port name stands for: symbolic links resolved, a bare
/// name taken as a device of /dev.
QString resolved_device(const QString& port)
{
    // Two names of one port must compare equal. "ttyUSB0" becomes "/dev/ttyUSB0", and a link under
    // /dev that points there resolves to the same text.
    QString path = port;
    if (!path.contains(QLatin1Char('/'))) {
        path = QStringLiteral("/dev/") + path;
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist; the unresolved path is still usable
    // as a key.
    return canonical.isEmpty() ? path : canonical;
}

/// The serial number in a reply: the text after the first "=" that follows
/// the first ">", else the whole reply.
QString serial_from_reply(const QString& reply)
{
    const qsizetype gt = reply.indexOf(QLatin1Char('>'));
    if (gt >= 0) {
        const qsizetype eq = reply.indexOf(QLatin1Char('='), gt + 1);
        // In ">SN=A12" the "=" is at 3, so "A12" is returned. With ">=A12" the "=" directly
        // follows the ">", and with no "=" the index is -1; both fall through to the whole reply.
        if (eq > gt + 1) {
            return reply.mid(eq + 1).trimmed();
        }
    }
    return reply;
}

std::optional<QString> read_zolten_label(SerialPort& port, const PortProbe& probe)
{
    // Silence at this rate gives no label, so the probe goes on to its next rate without logging a
    // failure.
    const QString info = probe.exchange(port, QStringLiteral(">SYS_INFO_GET=?\r\n"), kLineEnd);
    if (info.isEmpty()) {
        return std::nullopt;
    }
    // Throws when no word begins with "Z": this rate has failed.
    const QString model = EquipmentUtils::get_equipment_type(info);
    // An empty serial reply does not reject the dongle: the label then ends in "@" with nothing
    // behind it.
    const QString serial = serial_from_reply(probe.exchange(port, QStringLiteral(">SN_INFO_GET=?\r\n"), kLineEnd));
    return model + QLatin1Char('@') + serial;
}

void system_line(const QString& text)
{
    emit NormalWidgetSignalBus::instance().system_msg_signal(text);
}

}  // namespace

// Keeps only a reference to the pipeline, which must outlive the model.
HomeModel::HomeModel(SerialPipeline& pipeline, QObject* parent)
    : QObject(parent), pipeline_(pipeline), port_lister_(&SerialPortList::available_ports),
      equipment_handler_(std::make_unique<EquipmentHandler>()), wav_handler_(std::make_unique<EquipmentWavHandler>())
{
    // Queued connections copy their arguments, so Qt must know both list types before a search
    // worker's results can cross to another thread.
    qRegisterMetaType<QList<BlueVO>>();
    qRegisterMetaType<QList<LEBlueVO>>();
    // Emitted on the port thread: queued to this object.
    connect(&pipeline_.serial_manager(), &SerialManager::port_given_up, this, &HomeModel::port_given_up_);
}

void HomeModel::port_given_up_(const QString& port)
{
    // The notice arrives through the event queue and may be late. If the user has moved to another
    // port since, the names differ and nothing is reported.
    const auto api = get_api();
    // A dongle chosen again in the meantime (its port open) is not lost.
    if (!api || api->port() != port || api->is_open()) {
        return;
    }
    TLOG_ERROR("串口 {} 的设备已丢失", port);
    emit equipment_lost_signal(port);
}

HomeModel::~HomeModel()
{
    // Clear the flag first, because the join below has no time limit. The playback thread uses a
    // raw pointer to wav_handler_, so it must have ended before the members are destroyed.
    wav_handler_->set_playing(false);
    if (playback_thread_.joinable()) {
        playback_thread_.join();
    }
    // The lists own their workers: pruning keeps the newest of each kind and those still running,
    // so these remain to be deleted here.
    for (auto* worker : search_workers_) {
        delete worker;
    }
    for (auto* worker : le_search_workers_) {
        delete worker;
    }
    for (auto* worker : send_workers_) {
        delete worker;
    }
}

void HomeModel::set_port_lister(PortLister lister)
{
    // Not guarded by a lock, while get_all_sn calls the lister on a worker thread: set it before a
    // probe starts. An empty function would throw when called.
    port_lister_ = std::move(lister);
}

std::shared_ptr<ZoltenQAPI> HomeModel::get_api() const
{
    // The lock covers only the pointer copy. The result is null until the first connect_equipment,
    // and the copy keeps its interface alive after api_ is replaced.
    std::lock_guard lock(api_mutex_);
    return api_;
}

std::shared_ptr<ZoltenQAPI> HomeModel::api_or_throw_() const
{
    auto api = get_api();
    if (!api) {
        throw StateError(QStringLiteral("No Equipment Selected!"));
    }
    return api;
}

// ---------------------------------------------------------------- dongle

QList<ProbedDongle> HomeModel::get_all_sn()
{
    auto& bus = NormalWidgetSignalBus::instance();
    emit bus.is_running_signal(true);
    // The destructor sends the busy end on every way out, including the early return and an
    // exception from the lister or the probe.
    struct BusyEnd {
        NormalWidgetSignalBus& bus;
        ~BusyEnd() { emit bus.is_running_signal(false); }
    } busy_end{bus};

    // The ports this program holds open are left out unopened: a second open
    // by another name would take the connected dongle's replies.
    QStringList held;
    const auto note_held = [&held](const SerialManager& manager) {
        if (manager.is_connected()) {
            held << resolved_device(manager.port());
        }
    };
    note_held(pipeline_.serial_manager());
    note_held(ZarvoSerialManager::instance());
    const SerialManager& own = pipeline_.serial_manager();
    // Stays empty when this window has no open port; an empty text cannot match below, since a
    // resolved device is never empty.
    const QString own_device = own.is_connected() ? resolved_device(own.port()) : QString();

    QList<ProbedDongle> result;
    QStringList ports;
    for (const SerialPortInfo& info : port_lister_()) {
        if (TextUtils::contains_chinese(info.description)) {
            continue;
        }
        const QString device = resolved_device(info.name);
        // Compared by resolved device, so a link to an open port is also skipped. A port held by
        // the other manager is left out of the result altogether.
        if (held.contains(device)) {
            TLOG_DEBUG("串口 {} 已由本程序打开, 不探测", info.name);
            if (device == own_device) {
                // This window's open dongle stays in the list, as it was found.
                std::lock_guard lock(found_mutex_);
                // If no earlier probe found this dongle, for example because its port was opened
                // directly, it is missing from the list.
                if (const auto it = found_dongles_.constFind(device); it != found_dongles_.constEnd()) {
                    result.append(*it);
                }
            }
            continue;
        }
        ports << info.name;
    }
    if (ports.isEmpty()) {
        return result;
    }
    // The rates are tried in this order and the first that yields a label is kept with the dongle,
    // so a later connect can use the same rate.
    const PortProbe probe({.baudrates = {ZOLTEN_DEFAULT_BAUDRATE, 115200, 9600}, .reader = read_zolten_label});
    for (const PortProbeResult& found : probe.run(ports)) {
        const ProbedDongle dongle{found.port, found.label, found.baudrate};
        result.append(dongle);
        // Locked for each insertion only, after the blocking probe has finished. A new finding on
        // the same device replaces the old one.
        std::lock_guard lock(found_mutex_);
        found_dongles_.insert(resolved_device(found.port), dongle);
    }
    return result;
}

void HomeModel::connect_equipment(const QString& port, qint32 baudrate)
{
    try {
        const auto previous = get_api();
        if (previous && previous->is_open()) {
            // The headset disconnect goes to the previous dongle: the port
            // changes only once it has been written (never waiting for a reply).
            auto notice = std::make_shared<WriteNotice>();
            previous->pipeline().send_command_async(QStringLiteral(">DISC\r\n"),
                                                    {.show_cmd = false, .write_notice = notice});
            // A time-out is only logged: the switch goes ahead after at most 500 ms even if the
            // previous dongle takes no bytes.
            if (!notice->wait_written(std::chrono::milliseconds(DISCONNECT_WRITE_WAIT_MSEC))) {
                TLOG_WARNING("断开命令未能在 {} ms 内发送到 {}, 已撤回", DISCONNECT_WRITE_WAIT_MSEC, previous->port());
            }
        }
        auto api = std::make_shared<ZoltenQAPI>(pipeline_, port, baudrate);
        {
            // The lock is released before connect(), so get_api callers do not wait for the port
            // to open.
            std::lock_guard lock(api_mutex_);
            api_ = api;
        }
        // The new interface is already in place here and stays there if opening fails. Code that
        // needs an open port must therefore check is_open(), not just for null.
        api->connect();
        TLOG_DEBUG("Connected to equipment on port: {}", port);
        system_line(QStringLiteral("Equipment Connected!"));
    } catch (const std::exception& e) {
        // Errors end here and nothing is returned; the system line is how the user learns the
        // outcome.
        system_line(QStringLiteral("Equipment Connected Failed: ") + QString::fromUtf8(e.what()));
        TLOG_ERROR("Equipment Connected Failed: {}", e.what());
    }
}

void HomeModel::disconnect_api()
{
    const auto api = get_api();
    if (!api) {
        return;
    }
    try {
        // The interface stays in api_ after closing, so api_or_throw_ still succeeds; is_open()
        // tells the difference.
        api->close();
        system_line(QStringLiteral("Port Closed!"));
    } catch (const std::exception& e) {
        TLOG_ERROR("关闭串口失败: {}", e.what());
    }
}

bool HomeModel::wait_for_queued_commands(int timeout_ms)
{
    const SerialManager& manager = pipeline_.serial_manager();
    // A time-out of 0 makes a single check, and -1 never expires. A port that is not connected
    // ends the wait at once with true.
    QDeadlineTimer deadline(timeout_ms);
    // A command taken off the queue is written within its pass, which a stop
    // of the port thread lets end.
    while (manager.is_connected() && manager.queued_count() > 0) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(2);
    }
    return true;
}

std::pair<QString, QString> HomeModel::get_connect_info()
{
    return api_or_throw_()->get_connected_info();
}

QString HomeModel::transform_text(const QString& text, DisplayModeEnum source, DisplayModeEnum target) const
{
    return MessageConverter::source2target(text, source, target);
}

DisplayModeEnum HomeModel::get_text_original_mode(const QString& text)
{
    // The order decides: a special character makes the text Codes before the hex test is tried.
    // Empty text never reaches is_hex.
    for (const auto& special : MessageConverter::SPECIAL_CHARS()) {
        if (text.contains(special.first)) {
            return DisplayModeEnum::Codes;
        }
    }
    if (!text.isEmpty() && Hex2TextUtils::is_hex(text)) {
        return DisplayModeEnum::Hex;
    }
    return DisplayModeEnum::Normal;
}

void HomeModel::send_command_to_equipment(const QString& command)
{
    const auto api = get_api();
    if (!api || !api->is_open()) {
        system_line(QStringLiteral("Please connect to the equipment first!"));
        return;
    }
    // Prune before reading the last entry: pruning never deletes the newest worker, so the pointer
    // passed on is still valid.
    prune_workers_();
    const SendCommandThread* previous = send_workers_.isEmpty() ? nullptr : send_workers_.last();
    // The worker receives its own copy of the interface, so this command stays with the present
    // dongle even if another is chosen before it is sent.
    auto* worker = new SendCommandThread(command, api, previous);
    send_workers_.append(worker);
    worker->start();
}

// ---------------------------------------------------------------- queue-only operations

void HomeModel::connect_blue(const QString& address)
{
    // Here and in the calls below, the returned copy lives until the end of the statement, which
    // keeps the interface alive through the call. Without one, StateError reaches the caller.
    api_or_throw_()->connect_by_mac(address);
}
void HomeModel::connect_le_blue(const QString& address)
{
    api_or_throw_()->le_connect(address);
}
void HomeModel::disconnect_blue()
{
    api_or_throw_()->disconnect();
}
void HomeModel::spp_connect_blue(const QString& address)
{
    api_or_throw_()->spp_connect(address);
}
void HomeModel::spp_connect_le_blue(const QString& address)
{
    // Makes the same interface call as spp_connect_blue; the kind of address makes no difference
    // here.
    api_or_throw_()->spp_connect(address);
}
void HomeModel::reset_blue()
{
    api_or_throw_()->reset();
}
void HomeModel::open_a2dp_control()
{
    api_or_throw_()->open_a2dp();
}
void HomeModel::open_lea_control()
{
    api_or_throw_()->open_lea();
}
void HomeModel::open_hfp_control()
{
    api_or_throw_()->open_hfp();
}
void HomeModel::open_lev_control()
{
    api_or_throw_()->open_lev();
}
void HomeModel::set_a2dp_stream(bool enable)
{
    api_or_throw_()->set_audio_stream(enable);
}
void HomeModel::set_blue_vol(int volume)
{
    api_or_throw_()->set_speaker_volume(volume);
}
void HomeModel::set_blue_mic_vol(int gain)
{
    api_or_throw_()->set_mic_gain(gain);
}
void HomeModel::send_at_command(const QString& at_command)
{
    api_or_throw_()->send_hfp_at_command(at_command);
}
void HomeModel::make_call()
{
    api_or_throw_()->simulate_incoming_call();
}
void HomeModel::hang_up_call()
{
    api_or_throw_()->hang_up_call();
}

// ---------------------------------------------------------------- waiting operations

void HomeModel::set_hfp_wideband(bool enable)
{
    api_or_throw_()->set_wideband_enabled(enable);
}
int HomeModel::get_rssi()
{
    return api_or_throw_()->start_rssi_upload();
}
int HomeModel::get_power()
{
    return api_or_throw_()->get_battery();
}
int HomeModel::get_spp_ch()
{
    return api_or_throw_()->get_spp_channel();
}

QString HomeModel::get_a2dp_codec()
{
    const QString codec = api_or_throw_()->get_a2dp_codec();
    TLOG_DEBUG("A2DP codec: {}", codec);
    return codec;
}

QString HomeModel::get_hfp_codec()
{
    return api_or_throw_()->get_hfp_codec();
}

int HomeModel::get_sample_rate()
{
    return api_or_throw_()->get_sample_rate();
}

QString HomeModel::get_avrcp_version()
{
    const QString reply = api_or_throw_()->get_avrcp_version();
    bool ok = false;
    const double number = reply.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) {
        throw InvalidValueError(QStringLiteral("Invalid AVRCP version reply: ") + reply);
    }
    // An exact comparison of doubles, which works because equal decimal texts parse to the same
    // value.
    if (!AVRCP_VERSIONS.contains(number)) {
        throw InvalidValueError(QStringLiteral("Unknown AVRCP version: ") + py::str(number));
    }
    // Built from the number and not from the reply, so "1.60" and "1.6" give the same text.
    const QString version = py::str(number);
    TLOG_DEBUG("AVRCP version: {}", version);
    return version;
}

QString HomeModel::get_status()
{
    // Upper case makes the search independent of the reply's case. A2DP is tested first and wins
    // when both words occur; any other reply, even an empty one, gives "ERROR".
    const QString reply = api_or_throw_()->get_status().toUpper();
    if (reply.contains(QStringLiteral("A2DP"))) {
        return QStringLiteral("A2DP");
    }
    if (reply.contains(QStringLiteral("HFP"))) {
        return QStringLiteral("HFP");
    }
    return QStringLiteral("ERROR");
}

std::pair<QString, QString> HomeModel::get_device_address_and_name()
{
    const QString reply = api_or_throw_()->execute_command(QStringLiteral(">GET_CONN_INFO\r\n"), true);
    // The address ends at the white space before "NAME=", while the name may contain spaces and
    // runs to the line feed. "DEVICE=11:22 NAME=Left Bud\r\n" gives "11:22" and "Left Bud";
    // trimming removes the carriage return the pattern lets through.
    static const QRegularExpression pattern(QStringLiteral("DEVICE=(.*?)\\s+NAME=([^\\n]*)"));
    const QRegularExpressionMatch match = pattern.match(reply);
    if (!match.hasMatch()) {
        return {};
    }
    return {match.captured(1).trimmed(), match.captured(2).trimmed()};
}

QString HomeModel::get_output_mode()
{
    // Translates the dongle's word into the playback kind: "usb" gives "wdm" and "i2s" gives
    // "pellion", tested in that order. An unknown mode gives an empty text, just as an empty reply
    // does.
    const QString mode = api_or_throw_()->get_mode().toLower();
    if (mode.isEmpty()) {
        return {};
    }
    if (mode.contains(QStringLiteral("usb"))) {
        return QStringLiteral("wdm");
    }
    if (mode.contains(QStringLiteral("i2s"))) {
        return QStringLiteral("pellion");
    }
    if (mode.contains(QStringLiteral("analog"))) {
        return QStringLiteral("analog");
    }
    return {};
}

// ---------------------------------------------------------------- playback

QList<QPair<int, QString>> HomeModel::get_pellion_equipment_device()
{
    QList<QPair<int, QString>> units;
    for (const EquipmentEntry& unit : equipment_handler_->available_equipment()) {
        units.append({unit.device_id, unit.name});
    }
    return units;
}

QList<QPair<int, QString>> HomeModel::get_wdm_equipment_device()
{
    const std::vector<SoundDeviceEntry> devices = equipment_handler_->get_wdm_output_devices();
    QMap<int, int> channels;
    QList<QPair<int, QString>> list;
    for (const SoundDeviceEntry& device : devices) {
        channels.insert(device.index, device.channels);
        list.append({device.index, device.name});
    }
    // The map is filled without the lock and replaced in one step, so a playback starting
    // meanwhile sees either the old list or the new one.
    std::lock_guard lock(channels_mutex_);
    wdm_channels_ = channels;
    return list;
}

void HomeModel::set_play_device(int index)
{
    // For mode 1, play_auido looks up the channel count under this number, so it has to be set
    // before playback starts.
    wav_handler_->set_device_id(index);
}

bool HomeModel::playback_running() const
{
    // The flag pointer is null until the first playback.
    return playback_ended_ && !playback_ended_->load();
}

bool HomeModel::join_playback_(int timeout_ms)
{
    if (!playback_thread_.joinable()) {
        return true;
    }
    // std::thread::join has no time limit, so the ended flag is polled first; once it is set, the
    // join returns almost at once. On a time-out the thread stays joinable for a later attempt.
    QDeadlineTimer deadline(timeout_ms);
    while (!playback_ended_->load()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(2);
    }
    playback_thread_.join();
    return true;
}

void HomeModel::play_auido(const QString& path, int sample_rate, int mode)
{
    if (mode != 0 && mode != 1) {
        return;
    }
    // A playback that is ending must be gone before the flag is set again,
    // or its loop would go on with the old file.
    if (!join_playback_(PLAYBACK_JOIN_WAIT_MSEC)) {
        TLOG_ERROR("上一次播放仍未结束, 本次播放取消: {}", path);
        emit AudioSignalBus::instance().audio_playing(false);
        return;
    }
    // Set before the thread starts, so that a stop_audio right after this call is not overwritten
    // by the new thread.
    wav_handler_->set_playing(true);
    int channels = 0;
    if (mode == 1) {
        std::lock_guard lock(channels_mutex_);
        // Gives 0 when the device is not in the last fetched list; the handler's channel setting
        // is then left alone.
        channels = wdm_channels_.value(wav_handler_->device_id(), 0);
    }
    // Each run gets a flag of its own, shared with its thread.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    playback_ended_ = ended;
    EquipmentWavHandler* handler = wav_handler_.get();
    // Assigning to a joinable std::thread would terminate the program; the successful join above
    // rules that out.
    playback_thread_ = std::thread([handler, path, sample_rate, mode, channels, ended] {
        // Separates a failure in the preparation from one inside the play routine: only the first
        // makes this thread report the end of playing.
        bool routine_called = false;
        try {
            handler->set_equip_read_sample_rate(sample_rate);
            if (mode == 0) {
                routine_called = true;
                handler->send_wav_to_equipment_by_pellion(path);
            } else {
                if (channels > 0) {
                    handler->set_wdm_output_channels(channels);
                }
                routine_called = true;
                handler->send_wav_to_equipment_by_wdm(path);
            }
        } catch (const std::exception& e) {
            TLOG_ERROR("播放音频失败: {}", e.what());
            // Refused before it started (no play device, a file it cannot
            // play): the reason goes to the user, as a missing file's does.
            emit MessageWidgetSignalBus::instance().show_error_message(QString::fromUtf8(e.what()),
                                                                       QStringLiteral("Error"), false, 3.0, false);
        } catch (...) {
            // An exception leaving a thread function would terminate the program, so unknown types
            // are caught too.
            TLOG_ERROR("播放音频失败");
        }
        if (!routine_called) {
            emit AudioSignalBus::instance().audio_playing(false);
        }
        // Comes last, after every signal, because join_playback_ takes it to mean that only the
        // return is left.
        ended->store(true);
    });
}

void HomeModel::stop_audio()
{
    // Returns without waiting; playback_running stays true until the thread has really ended.
    wav_handler_->set_playing(false);
}

// ---------------------------------------------------------------- searches

void HomeModel::prune_workers_()
{
    const auto prune = [](auto& list) {
        // The newest stays; earlier ones go once their thread has ended.
        for (qsizetype i = list.size() - 2; i >= 0; --i) {
            if (list[i]->isFinished() || !list[i]->isRunning()) {
                delete list.takeAt(i);
            }
        }
    };
    prune(search_workers_);
    prune(le_search_workers_);
    prune(send_workers_);
}

void HomeModel::start_classic_search_(const QString& mode)
{
    prune_workers_();
    // If no interface is chosen this throws before a worker exists, and the list is unchanged.
    auto* worker = new home_model::SearchBlueThread(api_or_throw_(), mode);
    search_workers_.append(worker);
    // Passed on from the worker's thread; listeners get queued calls by their own context.
    connect(worker, &home_model::SearchBlueThread::blue_found_signal, this, &HomeModel::blue_found_signal,
            Qt::DirectConnection);
    // A QThread object belongs to the thread that created it, so force_stop runs there and not in
    // the worker's run(). One stop signal reaches every kept worker of both kinds.
    connect(this, &HomeModel::stop_search_signal, worker, &SearchThreadBase::force_stop);
    worker->start();
}

void HomeModel::start_le_search_(const QString& mode)
{
    prune_workers_();
    auto* worker = new SearchLEBlueThread(api_or_throw_(), mode);
    le_search_workers_.append(worker);
    connect(worker, &SearchLEBlueThread::le_blue_found_signal, this, &HomeModel::le_blue_found_signal,
            Qt::DirectConnection);
    connect(this, &HomeModel::stop_search_signal, worker, &SearchThreadBase::force_stop);
    // Started only after the connections are made, so no early result or stop is missed.
    worker->start();
}

void HomeModel::search_blue()
{
    start_classic_search_(QStringLiteral("normal"));
}
void HomeModel::search_blue_quick()
{
    start_classic_search_(QStringLiteral("quick"));
}
void HomeModel::search_le_blue()
{
    start_le_search_(QStringLiteral("normal"));
}
void HomeModel::search_le_blue_quick()
{
    start_le_search_(QStringLiteral("quick"));
}

}  // namespace tessara
