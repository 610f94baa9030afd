/*
 * Drives a BLE dongle through a serial port: it looks for dongles on the ports, opens one, runs
 * scans on worker threads and turns advertising and GATT requests into one-line text commands. A
 * request goes through `query` when its reply matters, and the reply lines are then parsed by
 * zarvo_model_reply; `send` passes a command on without asking for a reply. Both need the `api_`
 * that connect_equipment creates; before that, `send` does nothing and `query` gives nothing. Scan
 * workers and the device list methods share one storage object. Connection errors end as log and
 * system lines, while commands report a missing reply by exception, placeholder text or empty
 * list.
 */
#include "models/ble_model.h"
#include "cores/constants.h"

#include "apis/command_arguments.h"
#include "apis/zarvo_api.h"
#include "apis/zarvo_model_replies.h"
#include "common/console/message.h"
#include "common/serial/serial_manager.h"
#include "common/serial/serial_pipeline.h"
#include "cores/errors.h"
#include "models/ble_scan/ble_device_storage.h"
#include "models/nrf_error_handler.h"
#include "signal_bus/normal_ble_widget_signal_bus.h"
#include "utils/logger.h"
#include "utils/py_text.h"

#include "common/serial/serial_port_list.h"
#include "models/home/port_probe.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>

#include <algorithm>
#include <vector>

namespace tessara {
namespace {

// Only set_phy adds this ending itself; the other commands here are handed to the API without one.
const QString kEnd = QStringLiteral("\r\n");
/// How long a port change waits for the old dongle's link drop to be written.
constexpr qint64 kDisconnectWriteWaitMs = 500;

// Goes out on the shared signal bus, so the model needs no pointer to a widget that shows the
// text.
void system_line(const QString& text)
{
    emit NormalBLEWidgetSignalBus::instance().system_msg_signal(text);
}

/// Every argument placed into a command is one line: a pasted line break
/// must not add a dongle command of its own.
void require_single_lines(std::initializer_list<const QString*> values)
{
    // The list holds pointers so that no string is copied; they are used only during this call, so
    // the addresses of a caller's parameters are enough.
    for (const QString* value : values) {
        command_arguments::require_single_line(*value);
    }
}

/// Python's int(text, 16): blanks around, an optional "0x".
int read_hex(const QString& text)
{
    // " 0x1A " and "1A" both give 26. Empty text, other characters or a value too large for int,
    // such as "FFFFFFFF", make toInt fail and end in the exception.
    QString digits = py::strip(text);
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
    }
    bool ok = false;
    const int value = digits.toInt(&ok, 16);
    if (!ok) {
        throw InvalidValueError(QStringLiteral("invalid literal for int() with base 16: '%1'").arg(text));
    }
    return value;
}

/// The text's code points; an unpaired surrogate stays as its own code.
std::vector<char32_t> code_points(const QString& text)
{
    std::vector<char32_t> codes;
    codes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The bounds check must come before the look at the next unit. U+1F600 is stored as D83D
        // DE00: the pair becomes one code, and the extra step of `i` keeps DE00 from being counted
        // again.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            codes.push_back(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            codes.push_back(c.unicode());
        }
    }
    return codes;
}

QString device_path(const QString& port)
{
    // A symbolic link and the device behind it give the same path, so two names of one port
    // compare equal. Qt returns an empty string for a path that does not exist; the name itself
    // then serves for the comparison.
    const QString canonical = QFileInfo(port).canonicalFilePath();
    return canonical.isEmpty() ? port : canonical;
}

/// The firmware version a dongle gives (the "V" kept), or nothing when it
/// gave none; a reply that is not UTF-8 throws.
std::optional<QString> read_zarvo_version(SerialPort& port, const PortProbe& probe)
{
    const QString reply = probe.exchange(port, QStringLiteral(">Fireware_Version_Get"), QByteArrayLiteral("\r"));
    // The group stops at the line end and the strip below removes a trailing carriage return:
    // "x=V1.2\r\n" gives "V1.2".
    static const QRegularExpression version_after(QStringLiteral("=(\\s*V[^\\n]*)"));
    const QRegularExpressionMatch match = version_after.match(reply);
    // A reply without such a match is taken whole as the version. A match holds at least the "V",
    // so only an empty reply leads to the exception below.
    const QString version = match.hasMatch() ? py::strip(match.captured(1)) : reply;
    if (version.isEmpty()) {
        throw InvalidValueError(QStringLiteral("无法获取设备序列号"));
    }
    return version;
}

// Callers dereference their optional reply right after the check that calls this, so it must not
// return.
[[noreturn]] void no_reply(const QString& operation)
{
    throw ConnectionError(operation + QStringLiteral(": no reply from the dongle"));
}

}  // namespace

// A null `storage` is replaced by a new one, so `storage_` is not null after construction and the
// methods below use it unchecked. `pipeline` may stay null; connect_equipment then creates the API
// from port and baud rate alone.
BLEModel::BLEModel(std::shared_ptr<BLEDeviceStorage> storage, SerialPipeline* pipeline, QObject* parent)
    : QObject(parent), storage_(storage ? std::move(storage) : std::make_shared<BLEDeviceStorage>()),
      pipeline_(pipeline)
{
    TLOG_INFO("初始化BLE模型,启用持久化数据存储");
}

BLEModel::~BLEModel()
{
    shutdown();
}

void BLEModel::shutdown()
{
    // Reaches each kept worker, not just the current one. The list is not emptied, so the
    // destructor's call goes through the same workers again after an earlier explicit one.
    for (auto& worker : workers_) {
        worker->shutdown();
    }
}

// ------------------------------------------------------------ dongle

QList<BLEProbeResult> BLEModel::get_all_sn(const std::optional<QStringList>& ports) const
{
    auto& bus = NormalBLEWidgetSignalBus::instance();
    emit bus.is_running_signal(true);
    // Sends the closing `false` on every way out of the method, exceptions included, so a
    // listener's busy state cannot outlast the search.
    struct BusyEnd {
        NormalBLEWidgetSignalBus& bus;
        ~BusyEnd() { emit bus.is_running_signal(false); }
    } busy_end{bus};
    QList<BLEProbeResult> found;
    try {
        // No value means all ports of the system; a given but empty list is used as it is and
        // probes nothing.
        const QStringList names = ports ? *ports : SerialPortList::available_port_names();
        // The ports this program holds (our own interface's and the main
        // window's) fail their probe and are left out unopened, compared by
        // the device they lead to: a second open would take their replies.
        QStringList held;
        const auto note_held = [&held](SerialManager& manager) {
            if (manager.is_connected()) {
                held << device_path(manager.port());
            }
        };
        // Both checks are needed, since the dongle's interface and the main window can each hold a
        // port of their own.
        if (api_ && api_->is_open()) {
            note_held(api_->pipeline().serial_manager());
        }
        if (main_pipeline_ != nullptr) {
            note_held(main_pipeline_->serial_manager());
        }
        QStringList probed;
        for (const QString& name : names) {
            if (held.contains(device_path(name))) {
                TLOG_WARNING("检测 {} 波特率 {} 时出错: 端口已被本程序打开", name, ZARVO_DEFAULT_BAUDRATE);
            } else {
                probed.append(name);
            }
        }
        const PortProbe probe({.baudrates = {ZARVO_DEFAULT_BAUDRATE}, .reader = read_zarvo_version});
        for (const PortProbeResult& result : probe.run(probed)) {
            found.append({result.port, result.port + QLatin1Char('@') + result.label, result.baudrate});
        }
    } catch (const std::exception& e) {
        // An error ends the search but does not reach the caller, who gets whatever was gathered
        // before it.
        TLOG_ERROR("线程执行出错: {}", e.what());
    }
    return found;
}

void BLEModel::connect_equipment(const QString& com, qint32 baudrate)
{
    try {
        if (api_ && api_->is_open()) {
            // Drop the old dongle's link before its port is given up, and
            // let the command be written there, not to the new dongle.
            // A command still queued when the wait ends is withdrawn: the
            // new dongle never receives it.
            auto notice = std::make_shared<WriteNotice>();
            api_->disconnect(notice);
            if (!notice->wait_written(std::chrono::milliseconds(kDisconnectWriteWaitMs))) {
                TLOG_WARNING("断开旧设备的命令未能及时发送: {}", api_->port());
            }
        }
        // With a shared pipeline each new API object works on that same pipeline. The old `api_`
        // is replaced before the new port is opened, so after a failed connect `api_` is the new
        // object, not the previous one.
        api_ = pipeline_ != nullptr ? std::make_shared<ZarvoAPI>(*pipeline_, com, baudrate)
                                    : std::make_shared<ZarvoAPI>(com, baudrate);
        // Done before connect() so that a port given up right after opening is already heard.
        watch_port_thread_();
        api_->connect();  // closes the old port first
        TLOG_DEBUG("连接到设备: {}", com);
        system_line(QStringLiteral("Equipment Connected!"));
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        system_line(QStringLiteral("Equipment Connected Failed: ") + error);
        TLOG_ERROR("连接端口时出现了一个错误: {}", error);
    }
}

void BLEModel::watch_port_thread_()
{
    SerialManager* manager = &api_->pipeline().serial_manager();
    // APIs built on the shared pipeline give the same manager each time. Connecting again would
    // call port_given_up_ twice for one loss, so a known manager is left alone.
    if (manager == watched_manager_) {
        return;
    }
    if (watched_manager_) {
        // The null method removes whatever this object connected to that signal; other listeners
        // of the old manager keep their connections.
        disconnect(watched_manager_.data(), &SerialManager::port_given_up, this, nullptr);
    }
    watched_manager_ = manager;
    // Emitted on the port thread: queued to this object.
    connect(manager, &SerialManager::port_given_up, this, &BLEModel::port_given_up_);
}

// The call arrives through the event loop, so the state may have moved on since the signal. If
// COM3 is lost but COM5 has been chosen by then, the port names differ and nothing is reported.
void BLEModel::port_given_up_(const QString& port)
{
    // A dongle chosen again in the meantime (its port open) is not lost.
    if (!api_ || api_->port() != port || api_->is_open()) {
        return;
    }
    TLOG_ERROR("串口 {} 的设备已丢失", port);
    emit equipment_lost_signal(port);
}

void BLEModel::disconnect_api()
{
    if (!api_) {
        return;
    }
    try {
        // The object stays in `api_` after closing, so a non-null `api_` does not mean an open
        // port; is_open() tells that.
        api_->close();
        system_line(QStringLiteral("Port Closed!"));
    } catch (const std::exception& e) {
        TLOG_ERROR("关闭端口时出现了一个错误: {}", e.what());
    }
}

void BLEModel::connect_blue(const QString& address, int connect_type)
{
    if (api_) {
        // The type goes in front of the address, joined by an underscore: type 1 and "C0FFEE" give
        // "1_C0FFEE".
        api_->connect_ble_blue(QString::number(connect_type) + QLatin1Char('_') + address);
    }
}

// Ends the Bluetooth link only; the serial port stays open, unlike with disconnect_api.
void BLEModel::disconnect_blue()
{
    if (api_) {
        api_->disconnect();
    }
}

void BLEModel::reset_blue()
{
    if (api_) {
        api_->reset();
    }
}

// ------------------------------------------------------------ scan

void BLEModel::release_finished_workers()
{
    // A running worker must stay, because destroying a running QThread aborts the program. The
    // current one stays even when finished, because `current_worker_` is a plain pointer that the
    // status and statistics methods still read.
    std::erase_if(workers_, [this](const std::unique_ptr<ble_model::SearchBlueThread>& worker) {
        return worker.get() != current_worker_ && worker->isFinished();
    });
}

void BLEModel::search_blue()
{
    // Runs while `current_worker_` still names the previous search, so that worker survives one
    // more round: the second search keeps the first worker, and the third can remove it.
    release_finished_workers();
    auto worker = std::make_unique<ble_model::SearchBlueThread>(api_, storage_);
    connect(worker.get(), &ble_model::SearchBlueThread::blue_found_signal, this, &BLEModel::blue_found_signal);
    // Each worker still in the list is connected, so one stop signal reaches older searches that
    // are still running as well as the newest.
    connect(this, &BLEModel::stop_search_signal, worker.get(), &ble_model::SearchBlueThread::force_stop);
    // The plain pointer has to be taken before the move, which leaves `worker` empty.
    current_worker_ = worker.get();
    workers_.push_back(std::move(worker));
    current_worker_->start();
    TLOG_INFO("启动BLE智能搜索(持久化SQLite3版本)");
}

bool BLEModel::is_search_running() const
{
    return current_worker_ != nullptr && current_worker_->isRunning();
}

QList<BLEBlueVO> BLEModel::filter_blue_by_rssi(int rssi_threshold)
{
    // The storage may have been closed by cleanup_resources, so each list query first lets it
    // reconnect.
    storage_->reconnect_if_needed();
    QList<BLEBlueVO> devices = storage_->get_devices_by_rssi_threshold(rssi_threshold);
    TLOG_DEBUG("持久化SQLite RSSI查询: 阈值={}dBm, 结果={}个设备", rssi_threshold, devices.size());
    return devices;
}

QList<BLEBlueVO> BLEModel::get_current_device_list()
{
    storage_->reconnect_if_needed();
    return storage_->get_all_devices_sorted();
}

std::optional<ble_model::SearchBlueThread::PerformanceStats> BLEModel::get_search_performance_stats() const
{
    // Null until the first search. Afterwards the figures of a finished search can still be read,
    // because its worker is kept.
    if (current_worker_ == nullptr) {
        return std::nullopt;
    }
    return current_worker_->get_performance_stats();
}

void BLEModel::cleanup_resources()
{
    try {
        // Closes the storage only; the serial port and the workers are not touched.
        storage_->close();
        TLOG_INFO("BLE模型资源清理完成");
    } catch (const std::exception& e) {
        TLOG_ERROR("清理BLE模型资源时出错: {}", e.what());
    }
}

// ------------------------------------------------------------ console

QString BLEModel::transform_text(const QString& text, DisplayModeEnum source_mode, DisplayModeEnum target_mode)
{
    return MessageConverter::source2target(text, source_mode, target_mode);
}

DisplayModeEnum BLEModel::get_text_original_mode(const QString& text)
{
    // The log's own detection: escape texts, then hex digit pairs.
    return MessageEntry(text).msg_original_type();
}

void BLEModel::send_command_to_equipment(const QString& command)
{
    // Unlike `send`, this also checks that the port is open and tells the user, since the command
    // was entered by hand.
    if (!api_ || !api_->is_open()) {
        system_line(QStringLiteral("Please connect to the equipment first!"));
        return;
    }
    api_->execute_command(command);
}

// ------------------------------------------------------------ commands

std::optional<QStringList> BLEModel::query(const QString& command) const
{
    if (!api_) {
        return std::nullopt;
    }
    // `true` asks for the reply. No value means no API or no reply, while an empty list means that
    // a reply came but no line was left after filtering.
    const std::optional<QString> reply = api_->execute_command(command, true);
    if (!reply) {
        return std::nullopt;
    }
    // Blank lines are dropped, so "A\n\nB" gives two lines. Scan report lines are removed too, so
    // that the parsers see only the answer to the command.
    return zarvo_model_reply::without_scan_reports(reply->split(QLatin1Char('\n'), Qt::SkipEmptyParts));
}

void BLEModel::send(const QString& command) const
{
    if (api_) {
        api_->execute_command(command);
    }
}

int BLEModel::get_rssi()
{
    // 1 stands for "no API"; real readings are normally negative dBm values.
    return api_ ? api_->get_connected_ble_rssi() : 1;
}

void BLEModel::set_mtu(int value)
{
    if (api_) {
        api_->set_conencted_ble_mtu(value);
    }
}

void BLEModel::set_tx_power(int value)
{
    if (api_) {
        api_->set_tx_power(value);
    }
}

QString BLEModel::set_phy(int tx_value, int rx_value)
{
    // The values are written in decimal behind a fixed "0x0", so each must be a single digit: 1
    // and 2 give "0x01_0x02", but 10 would give "0x010".
    const std::optional<QStringList> reply = query(QStringLiteral(">SD:Update_PHY=0x0") + QString::number(tx_value) +
                                                   QStringLiteral("_0x0") + QString::number(rx_value) + kEnd);
    if (!reply) {
        no_reply(QStringLiteral("Set PHY"));
    }
    const zarvo_model_reply::PhyReading reading = zarvo_model_reply::phy(*reply);
    // Text that is not an error code is the result itself. A code is looked up for its
    // description, and an empty one gets a fixed message because there is nothing to look up.
    if (!reading.is_code) {
        return reading.text;
    }
    TLOG_ERROR("Set PHY Failed: {}", reading.text);
    if (reading.text.isEmpty()) {
        return QStringLiteral("Extract Failed Code Failed");
    }
    return QStringLiteral("Set PHY Failed: ") + NRFErrorHandler::instance().get_error_description(reading.text);
}

bool BLEModel::init_advertising(const QString& data_type, int delay_time, int duration_time, const QString& data)
{
    require_single_lines({&data_type, &data});
    // The length counts code points, not QChars: "A" followed by U+1F600 counts as 2, where size()
    // would give 3.
    const auto length = static_cast<qsizetype>(code_points(data).size());
    const std::optional<QStringList> reply =
        query(QStringLiteral(">SD:Advertising_Init=") + data_type + QLatin1Char('_') + QString::number(length) +
              QLatin1Char('_') + QString::number(delay_time) + QLatin1Char('_') + QString::number(duration_time) +
              QLatin1Char('_') + data);
    if (!reply) {
        no_reply(QStringLiteral("Advertising Init"));
    }
    // False means the dongle answered without an OK; a missing reply or API has already thrown
    // above.
    return zarvo_model_reply::contains_ok(*reply);
}

void BLEModel::start_advertising()
{
    send(QStringLiteral(">SD:Advertising_Start"));
}

void BLEModel::stop_advertising()
{
    send(QStringLiteral(">SD:Advertising_Stop"));
}

QList<ClientServiceVO> BLEModel::service_discovery()
{
    const std::optional<QStringList> reply = query(QStringLiteral(">SD:Service_Discovery"));
    // An empty list can mean no API, no reply or no services; the caller cannot tell these apart.
    return reply ? zarvo_model_reply::services(*reply) : QList<ClientServiceVO>();
}

QList<ClientCharacteristicVO> BLEModel::character_discovery(const QString& start_handler, const QString& end_handler)
{
    require_single_lines({&start_handler, &end_handler});
    const std::optional<QStringList> reply =
        query(QStringLiteral(">SD:Char_Discovery=") + start_handler + QLatin1Char('_') + end_handler);
    return reply ? zarvo_model_reply::characteristics(*reply) : QList<ClientCharacteristicVO>();
}

QPair<QString, QString> BLEModel::read_characteristic(const QString& char_handle)
{
    require_single_lines({&char_handle});
    const std::optional<QStringList> reply = query(QStringLiteral(">SD:Gattc_Read=") + char_handle);
    const std::optional<QString> value = reply ? zarvo_model_reply::read_data(*reply) : std::nullopt;
    // A missing API, a missing reply and a reply without data all end here. A value "AB" instead
    // gives the pair "AB" and "4142".
    if (!value) {
        return {QStringLiteral("Empty"), QStringLiteral("Empty")};
    }
    return {*value, _convert_to_hex(*value)};
}

void BLEModel::write_characteristic(const QString& char_handle, const QString& write_type, int value_length,
                                    const QString& value)
{
    require_single_lines({&char_handle, &write_type, &value});
    // The length is sent as the caller gives it and is not computed from `value`, so the caller
    // must keep the two in step. No reply is asked for.
    send(QStringLiteral(">SD:Gattc_Write=") + char_handle + QLatin1Char('_') + write_type + QLatin1Char('_') +
         QString::number(value_length) + QLatin1Char('_') + value);
}

void BLEModel::notify_characteristic(const QString& char_handle)
{
    require_single_lines({&char_handle});
    send(QStringLiteral(">SD:Enable_Notify=") + char_handle);
}

QString BLEModel::server_add_service(const QString& service_uuid)
{
    require_single_lines({&service_uuid});
    const std::optional<QStringList> reply = query(QStringLiteral(">SD:Gatts_Service_Add=") + service_uuid);
    if (!reply) {
        no_reply(QStringLiteral("Add Service"));
    }
    return zarvo_model_reply::server_handle(*reply, QStringLiteral("Service Handle"));
}

QString BLEModel::server_add_characteristic(const QString& service_handle, const QString& character_uuid,
                                            const QString& read_permission, const QString& write_permission,
                                            const QString& properties, const QString& encrypt_1,
                                            const QString& encrypt_2)
{
    // `properties` is left out of this check because only the number read from it enters the
    // command.
    require_single_lines(
        {&service_handle, &character_uuid, &read_permission, &write_permission, &encrypt_1, &encrypt_2});
    // Parsed before the query, so that invalid text throws with nothing sent. The number goes out
    // in decimal: "0x0A" is sent as 10.
    const int props = read_hex(properties);
    const std::optional<QStringList> reply = query(
        QStringLiteral(">SD:Gatts_Char_Add=") + service_handle + QLatin1Char('_') + character_uuid + QLatin1Char('_') +
        QString::number(props) + QLatin1Char('_') + read_permission + QLatin1Char('_') + write_permission +
        QLatin1Char('_') + encrypt_1 + QLatin1Char(',') + encrypt_2 + QStringLiteral(",0,0,0,0"));
    if (!reply) {
        no_reply(QStringLiteral("Add Characteristic"));
    }
    return zarvo_model_reply::server_handle(*reply, QStringLiteral("Charecteristic Handle"));
}

QString BLEModel::server_read_characteristic(const QString& char_handle)
{
    require_single_lines({&char_handle});
    const std::optional<QStringList> reply = query(QStringLiteral(">SD:Gatts_Value_Get=") + char_handle);
    // No reply and a reply without a value give different texts. A value "AB" is returned as "AB
    // (4142)".
    if (!reply) {
        return QStringLiteral("No Any Response");
    }
    const std::optional<QString> value = zarvo_model_reply::server_value(*reply);
    if (!value) {
        return QStringLiteral("Empty");
    }
    return *value + QStringLiteral(" (") + _convert_to_hex(*value) + QLatin1Char(')');
}

QString BLEModel::server_write_characteristic(const QString& char_handle, int value_length, const QString& value)
{
    require_single_lines({&char_handle, &value});
    const std::optional<QStringList> reply =
        query(QStringLiteral(">SD:Gatts_Value_Set=") + char_handle + QStringLiteral("_1_") +
              QString::number(value_length) + QLatin1Char('_') + value);
    if (!reply) {
        return QStringLiteral("No Any Response");
    }
    return zarvo_model_reply::server_write_result(*reply);
}

QString BLEModel::_convert_to_hex(const QString& data)
{
    const std::vector<char32_t> codes = code_points(data);
    // Decided once for the whole text: a single code above 255 switches every character to UTF-8.
    // U+00E9 alone gives "E9", but together with U+20AC it gives "C3A9E282AC". Empty text gives an
    // empty result.
    const bool latin1 = std::all_of(codes.begin(), codes.end(), [](char32_t code) { return code < 256; });
    QString hex;
    auto append_byte = [&hex](uint byte) {
        // Padding keeps two digits for each byte, so 10 becomes "0A" and the digit pairs stay
        // aligned.
        hex += QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    };
    for (const char32_t code : codes) {
        if (latin1) {
            append_byte(code);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // An unpaired surrogate has no UTF-8 form: its code stands.
            hex += QString::number(code, 16).toUpper();
        } else {
            const QByteArray utf8 = QString::fromUcs4(&code, 1).toUtf8();
            for (const char byte : utf8) {
                // Where char is signed, a byte such as C3 would widen to FFFFFFC3 without this
                // cast.
                append_byte(static_cast<uchar>(byte));
            }
        }
    }
    return hex;
}

}  // namespace tessara
