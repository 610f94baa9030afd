/*
 * Lists the Pellion units and the PC's sound devices and reports their channel counts. Unit
 * queries go through the Calderix binding, and _check_error decides whether each result counts as
 * a failure. Sound devices come from the shared sound_devices() layer, narrowed to the configured
 * host API. Failures of the library surface as an empty list, a skipped unit or -1, not as
 * exceptions from this code.
 */
#include "common/audio/equipment_handler.h"

#include "common/audio/sound_devices.h"
#include "utils/app_settings.h"
#include "utils/logger.h"
#include "utils/py_format.h"
#include "utils/utf8_text.h"

#include <array>
#include <cstring>

namespace tessara {

namespace {
/// Create_AI_Channel: the unit's input is streaming for another caller.
constexpr int kAiTaskInUse = -2950;
// Size of the buffer handed to GetUsbDeviceName, which is given no length of its own; it also caps
// how far the name is read back.
constexpr std::size_t kNameBufferSize = 256;
}  // namespace

EquipmentHandler::EquipmentHandler() = default;

const std::vector<EquipmentEntry>& EquipmentHandler::available_equipment()
{
    // The lambda runs once even when several threads arrive together; the others wait for it. A
    // failed count is also a finished read, so the empty list is then kept. The returned reference
    // lives as long as the handler.
    std::call_once(units_once_, [this] { available_equipment_ = read_units_(); });
    return available_equipment_;
}

std::vector<EquipmentEntry> EquipmentHandler::read_units_()
{
    std::vector<EquipmentEntry> units;
    int count = 0;
    if (!_check_error(calderix_.GetUsbDeviceCount(&count), QStringLiteral("GetUsbDeviceCount"))) {
        return units;
    }
    for (int id = 0; id < count; ++id) {
        std::array<char, kNameBufferSize> name{};
        const int result = calderix_.GetUsbDeviceName(id, name.data());
        if (!_check_error(result, QStringLiteral("GetUsbDeviceName for ID ") + py::str(id))) {
            continue;
        }
        // The library's NUL is not trusted: at most the buffer is read.
        const auto length = static_cast<qsizetype>(strnlen(name.data(), name.size()));
        units.push_back({id, decode_utf8_dropping_invalid(QByteArray(name.data(), length))});
    }
    return units;
}

int EquipmentHandler::get_ai_channel_num(int device_id)
{
    const int result = calderix_.Create_AI_Channel(device_id);
    if (!_check_error(result, QStringLiteral("Create_AI_Channel"), device_id)) {
        if (result == kAiTaskInUse) {
            // The refusal marked the unit so that the refused caller's stop
            // only clears the mark; without this stop the running capture's
            // own StopAI would be taken as ours and its input would run on.
            calderix_.StopAI(device_id);
        }
        return -1;
    }
    // Asked only after the creation succeeded. The channels stay created: nothing here stops them.
    return calderix_.AI_Channels(device_id);
}

std::optional<int> EquipmentHandler::_get_wasapi_index()
{
    const QString wanted = sound_host_api();
    // The match is a case-sensitive substring test, so a configured "WASAPI" finds "Windows
    // WASAPI". The first hit wins.
    for (const SoundHostApi& api : sound_devices()->host_apis()) {
        if (api.name.contains(wanted)) {
            return api.index;
        }
    }
    return std::nullopt;
}

std::vector<SoundDeviceEntry> EquipmentHandler::wdm_devices_(bool output)
{
    std::vector<SoundDeviceEntry> list;
    const std::optional<int> host_api = _get_wasapi_index();
    if (!host_api) {
        TLOG_WARNING("未找到 WASAPI host API");
        return list;
    }
    for (const SoundDeviceInfo& device : sound_devices()->devices()) {
        const int channels = output ? device.max_output_channels : device.max_input_channels;
        // Both conditions are needed: a device of another host API is left out even if it has
        // channels, and an input-only device has 0 output channels.
        if (device.host_api == *host_api && channels > 0) {
            list.push_back({device.index, device.name, channels});
        }
    }
    return list;
}

std::vector<SoundDeviceEntry> EquipmentHandler::get_wdm_output_devices()
{
    return wdm_devices_(true);
}

std::vector<SoundDeviceEntry> EquipmentHandler::get_wdm_input_devices()
{
    return wdm_devices_(false);
}

int EquipmentHandler::get_wdm_device_channel_num(int device_id, const QString& kind)
{
    // The checks throw inside the try on purpose: a bad kind, an unknown index and a missing
    // channel all reach the one catch, which logs the reason and gives -1.
    try {
        const bool output = kind == QLatin1String("output");
        if (!output && kind != QLatin1String("input")) {
            throw SoundDeviceError(QStringLiteral("未知的通道类型 '%1', 应为 'input' 或 'output'").arg(kind));
        }
        const std::optional<SoundDeviceInfo> device = sound_devices()->device(device_id);
        if (!device) {
            throw SoundDeviceError(QStringLiteral("没有索引为 %1 的声音设备").arg(py::str(device_id)));
        }
        const int channels = output ? device->max_output_channels : device->max_input_channels;
        if (channels <= 0) {
            throw SoundDeviceError(
                QStringLiteral("设备 %1 (%2) 没有 %3 通道").arg(py::str(device_id), device->name, kind));
        }
        return channels;
    } catch (const std::exception& e) {
        TLOG_ERROR("获取 WDM 设备通道数失败: {}", e.what());
        return -1;
    }
}

bool EquipmentHandler::_check_error(int result, const QString& name, int device_id)
{
    return calderix_.check_error(result, name, device_id);
}

}  // namespace tessara
